/*
 * Tests MappedFile, which maps a whole file read-only under a size limit and reports through
 * changed() whether the file now differs from what was mapped. The fixture writes into the folder
 * from TempFolderTest and builds multi-page contents. The cases cover the limit, a FIFO, an empty
 * file, truncation under a live mapping, a changed modification time, and faults on other mappings
 * still ending the process.
 */
#include "quorvane/files/mapped_file.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "temp_folder_test.hpp"

namespace quorvane::files {
namespace {

namespace fs = std::filesystem;

class MappedFileTest : public testing::TempFolderTest {
 protected:
  void put(const std::string& text) const { std::ofstream(path(), std::ios::binary) << text; }
  std::string path() const { return (dir_ / "mapped").string(); }
  static std::string pages(std::size_t n) {
    std::string text;
    // Page i is filled with the letter 'a'+i, so pages(3) is a page of 'a', then of 'b', then of
    // 'c'.
    for (std::size_t i = 0; i < n; ++i) text += std::string(static_cast<std::size_t>(::getpagesize()), static_cast<char>('a' + i));
    return text;
  }
};

TEST_F(MappedFileTest, HoldsTheWholeFileUpToTheLimit) {
  put("mapped bytes");
  const MappedFile file(path(), 12);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.bytes().data()), file.bytes().size()), "mapped bytes");
  EXPECT_FALSE(file.changed());
  EXPECT_THROW(MappedFile(path(), 11), ReadError);
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  EXPECT_THROW(MappedFile((dir_ / "fifo").string(), 100), ReadError);
  put("");
  EXPECT_TRUE(MappedFile(path(), 0).bytes().empty());
}

// Cut short under its mapping, the file's lost pages read as zeros rather than ending the
// process, and the reader learns that what it read is not the file.
TEST_F(MappedFileTest, AFileCutShortReadsAsZerosAndIsChanged) {
  const std::string text = pages(3);
  put(text);
  const MappedFile file(path(), text.size());
  const auto bytes = file.bytes();
  // Cutting the file to one page keeps page 0 backed, and leaves pages 1 and 2 past the end of the
  // file.
  ASSERT_EQ(::truncate(path().c_str(), ::getpagesize()), 0);
  EXPECT_EQ(bytes[0], 'a');
  // With 4096-byte pages, 12287 lies in the last page and 6151 in the middle one. Both are beyond
  // the single page kept.
  for (const std::size_t at : {text.size() - 1, text.size() / 2 + 7})
    EXPECT_EQ(bytes[at], 0) << at;
  EXPECT_TRUE(file.changed());
}

TEST_F(MappedFileTest, ChangedInPlaceIsChanged) {
  put("first");
  const MappedFile file(path(), 100);
  // UTIME_OMIT leaves the access time alone. The modification time is set to 1000000 seconds after
  // the epoch, unlike the time of the file just written.
  const timespec later[2] = {{0, UTIME_OMIT}, {1000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path().c_str(), later, 0), 0);
  EXPECT_TRUE(file.changed());
}

// Only the files mapped here are answered with zeros: any other fault ends the process as before.
TEST_F(MappedFileTest, OtherFaultsStillEndTheProcess) {
  const std::string text = pages(2);
  put(text);
  const MappedFile kept(path(), text.size());
  std::ofstream(dir_ / "other", std::ios::binary) << text;
  // The child maps another file privately, truncates it to zero and touches its last byte. The
  // expected death shows that the handling set up for kept does not cover this mapping. An empty
  // pattern accepts any output.
  EXPECT_DEATH(
      {
        const int fd = ::open((dir_ / "other").c_str(), O_RDONLY);
        auto* other = static_cast<volatile const char*>(::mmap(nullptr, text.size(), PROT_READ, MAP_PRIVATE, fd, 0));
        if (::ftruncate(::open((dir_ / "other").c_str(), O_WRONLY), 0) != 0) ::_exit(3);
        (void)other[text.size() - 1];
        ::_exit(0);
      },
      "");
}

}  // namespace
}  // namespace quorvane::files
