/*
 * Tests reading a whole small regular file under a byte limit, the refusals for FIFOs, devices,
 * directories, missing files, files over the limit and paths holding a NUL, and also InputFile,
 * read_at and holds_nul. Each test works in its own directory under the temp directory, made in
 * SetUp and removed in TearDown. Refusals run on another thread with a ten-second bound, so a read
 * that blocks on a FIFO fails the test rather than hanging the suite.
 */
#include "quorvane/files/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

namespace quorvane::files {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class InputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs and separate tests apart, and remove_all
    // first clears what a killed earlier run left behind.
    dir_ = fs::temp_directory_path() /
           ("qv-files-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) {
    const auto path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // What read_regular_file refuses the path with, or "" when it reads it.
  // A call that waits (for a FIFO's writer) is a failure, and is released.
  std::string refusal(const std::string& path, std::size_t limit = 64) {
    // launch::async forces a real thread, so wait_for can time out. The lambda captures path and
    // limit by reference, which holds because call.get() runs before this function returns.
    auto call = std::async(std::launch::async, [&] {
      try {
        read_regular_file(path, limit);
        return std::string();
      } catch (const ReadError& e) {
        return std::string(e.what());
      }
    });
    if (call.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << path << ": the read waits";
      // A writer that comes and goes ends the wait on a FIFO.
      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    return call.get();
  }

  fs::path dir_;
};

TEST_F(InputFileTest, ReadsARegularFileWholeUpToTheLimit) {
  // The explicit length 6 keeps the embedded NUL and the 0xFF byte. The limit equals the size, so
  // a file exactly at the limit is accepted.
  const std::string bytes("a\0b\xFF" "cd", 6);
  EXPECT_EQ(read_regular_file(write("six", bytes), 6), bytes);
  EXPECT_EQ(read_regular_file(write("empty", ""), 0), "");
  // Through a link, as any open would.
  fs::create_symlink(dir_ / "six", dir_ / "link");
  EXPECT_EQ(read_regular_file((dir_ / "link").string(), 6), bytes);
  // /proc files report size 0 but have content.
  EXPECT_FALSE(read_regular_file("/proc/self/status", small_file_limit).empty());
}

TEST_F(InputFileTest, RefusesWhatIsNoSmallRegularFile) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {write("seven", "1234567"), "larger than 6 bytes"},
      {fifo, "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {"/dev/null", "not a regular file"},
      {dir_.string(), "is a directory"},
      {(dir_ / "missing").string(), "No such file or directory"},
      {write("six", "123456") + std::string("\0tail", 5), "the path holds a NUL character"},
  };
  // Each expected reason is compared with the whole what() text. A limit of 6 makes the seven-byte
  // file too large.
  for (const auto& c : cases) EXPECT_EQ(refusal(c.path, 6), c.reason) << c.path;
}

TEST_F(InputFileTest, KeepsTheDescriptorAndSizeOfTheOpenedFile) {
  InputFile file(write("f", "hello"));
  EXPECT_EQ(file.size(), 5u);
  char buffer[8] = {};
  // The descriptor starts at offset 0, so asking for 8 bytes returns the 5 that exist.
  EXPECT_EQ(::read(file.fd(), buffer, sizeof buffer), 5);
  // After release the object no longer owns the descriptor, so the test closes it itself.
  const int fd = file.release();
  EXPECT_EQ(file.fd(), -1);
  // Blocking again: the caller may read it as any file.
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  ::close(fd);
}

TEST_F(InputFileTest, ReadsAtAnOffsetUpToTheEnd) {
  const InputFile file(write("f", "abcdefgh"));
  char buffer[16] = {};
  EXPECT_EQ(read_at(file.fd(), buffer, 3, 2), 3u);
  EXPECT_EQ(std::string(buffer, 3), "cde");
  // Asking for 16 bytes at offset 5 of an 8-byte file returns 3, the rest of the file.
  EXPECT_EQ(read_at(file.fd(), buffer, sizeof buffer, 5), 3u) << "fewer only where the file ends";
  EXPECT_EQ(std::string(buffer, 3), "fgh");
  // An offset equal to the size returns 0 rather than throwing.
  EXPECT_EQ(read_at(file.fd(), buffer, sizeof buffer, 8), 0u);
  EXPECT_THROW(read_at(-1, buffer, 1, 0), ReadError);
}

TEST(HoldsNul, FindsTheCharacterAnywhere) {
  EXPECT_FALSE(holds_nul("a/b"));
  EXPECT_FALSE(holds_nul(""));
  // The explicit length is needed because the C-string constructor would stop at the NUL and leave
  // an empty view.
  EXPECT_TRUE(holds_nul(std::string_view("\0", 1)));
  EXPECT_TRUE(holds_nul(std::string_view("out.pdf\0tail", 12)));
}

}  // namespace
}  // namespace quorvane::files
