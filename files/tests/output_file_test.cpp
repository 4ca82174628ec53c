#include "quorvane/files/output_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <system_error>
#include <thread>

#include "temp_folder_test.hpp"

namespace quorvane::files {
namespace {

namespace fs = std::filesystem;

class OutputFileTest : public testing::TempFolderTest {
 protected:
  static void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static fs::path write(const fs::path& p, const std::string& text) {
    OutputFile out(p);
    out.write(text);
    return out.commit();
  }
  std::size_t entries(const fs::path& folder) const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
};

TEST_F(OutputFileTest, CreatesAndReplacesKeepingTheMode) {
  fs::create_directories(dir_ / "sub");
  EXPECT_TRUE(fs::equivalent(write(dir_ / "sub/../a.pdf", "first"), dir_ / "a.pdf"));
  EXPECT_EQ(read(dir_ / "a.pdf"), "first");
  ::chmod((dir_ / "a.pdf").c_str(), 0640);
  EXPECT_EQ(write(dir_ / "a.pdf", "second, longer"), dir_ / "a.pdf");
  EXPECT_EQ(read(dir_ / "a.pdf"), "second, longer");
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "a.pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640U);  // the replaced file keeps its mode
  EXPECT_EQ(entries(dir_), 2U);          // a.pdf and sub: no temporary left
}

// Small pieces gather in the buffer, large ones go straight to the file: in order either way.
TEST_F(OutputFileTest, PiecesOfAnySizeComeOutInOrder) {
  std::string expected;
  {
    OutputFile out(dir_ / "pieces", 16);
    for (const std::string& piece : {std::string("ab"), std::string(40, 'L'), std::string("cd"), std::string(14, 'f'),
                                     std::string("g"), std::string(16, 'x'), std::string()}) {
      out.write(piece);
      expected += piece;
    }
    out.commit();
  }
  EXPECT_EQ(read(dir_ / "pieces"), expected);
}

TEST_F(OutputFileTest, DroppedUncommittedLeavesTheEarlierFileAndNoTemporary) {
  put(dir_ / "a.pdf", "earlier");
  {
    OutputFile out(dir_ / "a.pdf");
    out.write(std::string(100000, 'p'));
  }
  EXPECT_EQ(read(dir_ / "a.pdf"), "earlier");
  EXPECT_EQ(entries(dir_), 1U);
}

TEST_F(OutputFileTest, WritesThroughALinkToItsTarget) {
  put(dir_ / "real.pdf", "old");
  fs::create_symlink(dir_ / "real.pdf", dir_ / "link.pdf");
  EXPECT_EQ(write(dir_ / "link.pdf", "new"), dir_ / "real.pdf");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.pdf"));
  EXPECT_EQ(read(dir_ / "real.pdf"), "new");
}

TEST_F(OutputFileTest, WritesThroughADanglingRelativeLink) {
  fs::create_directories(dir_ / "docs");
  fs::create_symlink("docs/new.pdf", dir_ / "link.pdf");
  EXPECT_EQ(write(dir_ / "link.pdf", "pdf"), dir_ / "docs/new.pdf");
  EXPECT_EQ(fs::read_symlink(dir_ / "link.pdf"), "docs/new.pdf");
  EXPECT_EQ(read(dir_ / "docs/new.pdf"), "pdf");
  EXPECT_EQ(entries(dir_ / "docs"), 1U);
}

TEST_F(OutputFileTest, ErrorsCarryTheSystemsCode) {
  const struct {
    fs::path path;
    int error;
  } cases[] = {
      {dir_ / "missing/a.pdf", ENOENT},
      {dir_, EISDIR},
      {"", ENOENT},
      {"/dev/full", ENOSPC},
  };
  for (const auto& c : cases) {
    try {
      write(c.path, std::string(20000, 'x'));
      ADD_FAILURE() << c.path;
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), c.error) << c.path << ": " << e.what();
    }
  }
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
  EXPECT_EQ(entries(dir_), 0U);
}

TEST_F(OutputFileTest, ADeviceIsWrittenInPlaceAndNeverRemoved) {
  try {
    write("/dev/full", std::string(100000, 'x'));
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOSPC) << e.what();
  }
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  OutputFile null("/dev/null");
  EXPECT_TRUE(null.in_place());
  null.write("x");
  EXPECT_EQ(null.commit(), "/dev/null");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_FALSE(OutputFile(dir_ / "regular").in_place());
}

// A file of two names is written in place (a rename would part them): what it is given cannot be
// taken back, which the form's writer needs to know.
TEST_F(OutputFileTest, AFileOfTwoNamesIsWrittenInPlaceAndSaysSo) {
  put(dir_ / "a.pdf", "the old form");
  fs::create_hard_link(dir_ / "a.pdf", dir_ / "b.pdf");
  OutputFile out(dir_ / "a.pdf");
  EXPECT_TRUE(out.in_place());
  out.write(std::string(20000, 'n'));
  EXPECT_EQ(out.commit(), dir_ / "a.pdf");
  EXPECT_EQ(read(dir_ / "b.pdf"), std::string(20000, 'n'));
  EXPECT_EQ(entries(dir_), 2U);
}

// A FIFO that nobody reads is refused at once with ENXIO, never waited on, and left in place.
TEST_F(OutputFileTest, AFifoWithoutAReaderFailsAtOnce) {
  const fs::path fifo = dir_ / "form.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The error the open ends with, 0 when it opens.
  auto opened = std::async(std::launch::async, [&] {
    try {
      OutputFile out(fifo);
      return 0;
    } catch (const std::system_error& e) {
      return e.code().value();
    }
  });
  if (opened.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    ADD_FAILURE() << "the open waits for a reader";
    // A reader lets the open go on, so that the test fails rather than hangs.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    opened.wait();
    ::close(reader);
  }
  EXPECT_EQ(opened.get(), ENXIO);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(entries(dir_), 1U);
}

// A FIFO whose reader is there but reads nothing: a write of more than the pipe holds.
class IdleReaderTest : public OutputFileTest {
 protected:
  void SetUp() override {
    OutputFileTest::SetUp();
    saved_ = ::signal(SIGPIPE, SIG_IGN);  // a reader that goes away fails the write, as in the programs
    fifo_ = dir_ / "pipe.bak";
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    reader_ = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader_, 0);
  }
  void TearDown() override {
    if (reader_ >= 0) ::close(reader_);
    ::signal(SIGPIPE, saved_);
    OutputFileTest::TearDown();
  }
  // The error the write of `size` bytes ends with (0 when it ends well), with the reader taking
  // what `read` takes meanwhile: it is called, told whether the write is over, until it answers
  // false.
  int write_error(std::size_t size, std::chrono::milliseconds idle_limit, const std::function<bool(bool)>& read) {
    auto written = std::async(std::launch::async, [&] {
      try {
        OutputFile out(fifo_, 8192, idle_limit);
        out.write(std::string(size, 'b'));
        out.commit();
        return 0;
      } catch (const std::system_error& e) {
        return e.code().value();
      }
    });
    while (read(written.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready)) {
    }
    if (written.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the write waits for ever";
      ::close(std::exchange(reader_, -1));  // ends it with EPIPE, so that the test fails rather than hangs
    }
    return written.get();
  }
  fs::path fifo_;
  int reader_ = -1;
  sighandler_t saved_ = SIG_DFL;
};

TEST_F(IdleReaderTest, AWriteThatNothingTakesFailsOnceTheLimitPasses) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(write_error(1 << 20, std::chrono::milliseconds(200), [](bool) { return false; }), ETIMEDOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_TRUE(fs::is_fifo(fifo_));
}

// The limit is on a wait without progress, not on the whole write: a slow reader gets it all.
TEST_F(IdleReaderTest, ASlowReaderGetsTheWholeWrite) {
  constexpr std::size_t size = 1 << 20;
  std::size_t got = 0;
  const auto start = std::chrono::steady_clock::now();
  const int error = write_error(size, std::chrono::milliseconds(1000), [&](bool over) {
    char piece[16384];
    const ssize_t n = ::read(reader_, piece, sizeof piece);
    if (n > 0) got += static_cast<std::size_t>(n);
    if (n <= 0 && over) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));  // some 1.6 s for the whole
    return got < size;
  });
  EXPECT_EQ(error, 0);
  EXPECT_EQ(got, size);
  EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000)) << "longer than the limit";
}

}  // namespace
}  // namespace quorvane::files
