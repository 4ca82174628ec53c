/*
 * Tests write_file_replacing, which takes a path and a callback that writes into a FILE* and
 * answers the canonical path of the file it wrote. The cases show its rules: it replaces a regular
 * file while keeping the file's mode, writes through a symlink to the link's target, writes a
 * device in place, and leaves no temporary file beside the target. Every failure surfaces as a
 * FileError whose text is "Error: " followed by the thrown or system message.
 */
#include "quorvane/pdf/file_output.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "test_support.hpp"

namespace quorvane::pdf {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::temp_dir;
using testing::write_file;

// Captures the text by value, so the callback stays valid after this helper returns.
auto writes(const std::string& text) {
  return [text](std::FILE* f) { std::fwrite(text.data(), 1, text.size(), f); };
}

// Counts the entries of a folder, which shows that no temporary file is left next to the target.
std::size_t entries(const std::string& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(PdfFileOutput, CreatesAndReplacesAndAnswersTheCanonicalPath) {
  const std::string dir = temp_dir("replace");
  fs::create_directories(dir + "/sub");
  // The path goes through "sub/..", so the expected answer dir/a.pdf shows that the path is made
  // canonical.
  const std::string path = dir + "/sub/../a.pdf";
  EXPECT_EQ(write_file_replacing(path, writes("first")), dir + "/a.pdf");
  EXPECT_EQ(read_file(dir + "/a.pdf"), "first");
  ::chmod((dir + "/a.pdf").c_str(), 0640);
  EXPECT_EQ(write_file_replacing(dir + "/a.pdf", writes("second, longer")), dir + "/a.pdf");
  EXPECT_EQ(read_file(dir + "/a.pdf"), "second, longer");
  struct stat st {};
  ASSERT_EQ(::stat((dir + "/a.pdf").c_str(), &st), 0);
  // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits.
  EXPECT_EQ(st.st_mode & 07777, 0640U);  // the replaced file keeps its mode
  EXPECT_EQ(entries(dir), 2U);           // a.pdf and sub: no temporary left
}

TEST(PdfFileOutput, FailedWriteLeavesTheEarlierFileAndNoTemporary) {
  const std::string dir = temp_dir("failed");
  write_file(dir + "/a.pdf", "earlier");
  try {
    // The callback writes 7 bytes and then throws; what() is expected to be "Error: " followed by
    // the thrown message.
    write_file_replacing(dir + "/a.pdf", [](std::FILE* f) {
      std::fwrite("partial", 1, 7, f);
      throw std::runtime_error("disk went away");
    });
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_STREQ(e.what(), "Error: disk went away");
  }
  EXPECT_EQ(read_file(dir + "/a.pdf"), "earlier");
  // Only a.pdf remains, with its earlier content: the partial write went to no file that is kept.
  EXPECT_EQ(entries(dir), 1U);
}

TEST(PdfFileOutput, WritesThroughALinkToItsTarget) {
  const std::string dir = temp_dir("link");
  write_file(dir + "/real.pdf", "old");
  fs::create_symlink(dir + "/real.pdf", dir + "/link.pdf");
  // The answer is the target of the link, and the link itself stays a symlink.
  EXPECT_EQ(write_file_replacing(dir + "/link.pdf", writes("new")), dir + "/real.pdf");
  EXPECT_TRUE(fs::is_symlink(dir + "/link.pdf"));
  EXPECT_EQ(read_file(dir + "/real.pdf"), "new");
}

TEST(PdfFileOutput, WritesThroughADanglingRelativeLink) {
  const std::string dir = temp_dir("dangling");
  fs::create_directories(dir + "/docs");
  fs::create_symlink("docs/new.pdf", dir + "/link.pdf");
  // The relative target "docs/new.pdf" resolves against the link's folder, giving
  // dir/docs/new.pdf, even though that file does not exist yet.
  EXPECT_EQ(write_file_replacing(dir + "/link.pdf", writes("pdf")), dir + "/docs/new.pdf");
  EXPECT_EQ(fs::read_symlink(dir + "/link.pdf"), "docs/new.pdf");
  EXPECT_EQ(read_file(dir + "/docs/new.pdf"), "pdf");
  EXPECT_EQ(entries(dir + "/docs"), 1U);
}

TEST(PdfFileOutput, ErrorsCarryTheSystemText) {
  const std::string dir = temp_dir("errors");
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {dir + "/missing/a.pdf", "Error: No such file or directory"},
      {dir, "Error: Is a directory"},
      {"", "Error: No such file or directory"},
      {"/dev/full", "Error: "},
  };
  // Each case writes 20000 bytes; for /dev/full only the "Error: " prefix is checked.
  for (const auto& c : cases) {
    try {
      write_file_replacing(c.path, writes(std::string(20000, 'x')));
      ADD_FAILURE() << c.path;
    } catch (const FileError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << c.path << ": " << e.what();
    }
  }
  // Failed attempts create no folder and no file in dir.
  EXPECT_FALSE(fs::exists(dir + "/missing"));
  EXPECT_EQ(entries(dir), 0U);
}

TEST(PdfFileOutput, DeviceIsWrittenInPlaceAndNeverRemoved) {
  try {
    write_file_replacing("/dev/full", writes(std::string(100000, 'x')));
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
  }
  // The device stays a character device and is not swapped for a regular file.
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  EXPECT_EQ(write_file_replacing("/dev/null", writes("x")), "/dev/null");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(PdfFileOutput, PathThatIsNotUtf8) {
  const std::string dir = temp_dir("not-utf8");
  try {
    // 0xFF can never be a byte of valid UTF-8, so the path is refused with this exact text.
    write_file_replacing(dir + "/\xFF.pdf", writes("x"));
    FAIL() << "no error";
  } catch (const FileError& e) {
    EXPECT_STREQ(e.what(), "path contains invalid UTF-8 characters");
  }
}

}  // namespace
}  // namespace quorvane::pdf
