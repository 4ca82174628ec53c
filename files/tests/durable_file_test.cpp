#include "quorvane/files/durable_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <system_error>
#include <vector>

#include "durable_calls_recorder.hpp"
#include "temp_folder_test.hpp"

namespace quorvane::files {
namespace {

namespace fs = std::filesystem;

class DurableFileTest : public testing::TempFolderTest {
 protected:
  static void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  static auto writes(const std::string& text) {
    return [text](int fd) { write_all(fd, text); };
  }
  std::vector<std::string> entries(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static int error_of(const std::function<void()>& f) {
    try {
      f();
    } catch (const std::system_error& e) {
      return e.code().value();
    }
    return 0;
  }
};

TEST_F(DurableFileTest, CreatesAndReplacesKeepingTheModeAndLeavesNoTemporary) {
  const mode_t old_mask = ::umask(022);
  DurableWriteOptions private_file;
  private_file.new_file_mode = 0600;
  EXPECT_EQ(write_file_durably(dir_ / "a", writes("first"), private_file), dir_ / "a");
  EXPECT_EQ(write_file_durably(dir_ / "b", writes("b")), dir_ / "b");
  ::umask(old_mask);
  EXPECT_EQ(read(dir_ / "a"), "first");
  EXPECT_EQ(fs::status(dir_ / "a").permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(dir_ / "b").permissions(), fs::perms(0644)) << "0666 less the umask";

  ::chmod((dir_ / "a").c_str(), 0640);
  write_file_durably(dir_ / "a", writes("second, longer"), private_file);
  EXPECT_EQ(read(dir_ / "a"), "second, longer");
  EXPECT_EQ(fs::status(dir_ / "a").permissions(), fs::perms(0640)) << "a replaced file keeps its mode";
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{"a", "b"}));
}

// In two steps: the temporary file exists from the start; dropped uncommitted it goes, and the
// target keeps what it held.
TEST_F(DurableFileTest, InTwoStepsDroppedUncommittedLeavesTheTargetAsItWas) {
  put(dir_ / "a", "earlier");
  {
    DurableFile file(dir_ / "a");
    write_all(file.fd(), std::string("half a new file"));
    EXPECT_EQ(entries(dir_).size(), 2u) << "the temporary file lies beside the target";
    EXPECT_EQ(read(dir_ / "a"), "earlier");
  }
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{"a"}));
  EXPECT_EQ(read(dir_ / "a"), "earlier");

  DurableFile file(dir_ / "a");
  write_all(file.fd(), std::string("new"));
  EXPECT_EQ(file.commit(), dir_ / "a");
  EXPECT_EQ(read(dir_ / "a"), "new");
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{"a"}));
  EXPECT_NE(error_of([&] { file.commit(); }), 0) << "a second commit has nothing to put in place";
  EXPECT_EQ(read(dir_ / "a"), "new");
}

TEST_F(DurableFileTest, FlushesTheFileThenRenamesThenFlushesTheFolder) {
  testing::DurableCallsRecorder recorder;
  write_file_durably(dir_ / "out", writes("x"));
  const auto& calls = recorder.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].what, "fsync file");
  EXPECT_EQ(calls[1].what, "rename");
  EXPECT_EQ(calls[0].path, calls[1].from) << "the temporary file is flushed before it is renamed";
  EXPECT_EQ(calls[1].from.parent_path(), dir_) << "the temporary file lies beside the target";
  EXPECT_EQ(calls[1].path, dir_ / "out");
  EXPECT_EQ(calls[2].what, "fsync folder");
  EXPECT_EQ(calls[2].path, dir_);
}

TEST_F(DurableFileTest, FollowsALinkAtTheTargetAsWritingInPlaceWould) {
  fs::create_directories(dir_ / "links");
  fs::create_directories(dir_ / "data");
  put(dir_ / "data" / "existing", "old");
  struct Case {
    const char* name;
    fs::path link;
    fs::path points_to;  // as stored in the link
    fs::path target;     // the file that gets the bytes
  } cases[] = {
      {"absolute, existing target", dir_ / "links" / "abs", dir_ / "data" / "existing", dir_ / "data" / "existing"},
      {"dangling", dir_ / "links" / "dangling", dir_ / "data" / "not-yet", dir_ / "data" / "not-yet"},
      {"relative to the link's folder", dir_ / "links" / "rel", "../data/rel-target", dir_ / "data" / "rel-target"},
      {"chain of links", dir_ / "links" / "chain", "rel", dir_ / "data" / "rel-target"},
  };
  for (const auto& c : cases) {
    fs::create_symlink(c.points_to, c.link);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path written = write_file_durably(c.link, writes(std::string("new via ") + c.name));
    EXPECT_EQ(fs::weakly_canonical(written), c.target);
    EXPECT_EQ(read(c.target), std::string("new via ") + c.name);
    ASSERT_TRUE(fs::is_symlink(c.link)) << "the link stays a link";
    EXPECT_EQ(fs::read_symlink(c.link), c.points_to);
  }
  EXPECT_EQ(entries(dir_ / "data"), (std::vector<std::string>{"existing", "not-yet", "rel-target"}));
  EXPECT_EQ(entries(dir_ / "links"), (std::vector<std::string>{"abs", "chain", "dangling", "rel"}));

  // Relative to the current folder when the link has no folder part.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_ / "links");
  write_file_durably("rel", writes("from here"));
  fs::current_path(cwd);
  EXPECT_EQ(read(dir_ / "data" / "rel-target"), "from here");
}

// A file that is ours alone (a cache): whatever stands at its name is replaced, never written
// through, and no flush waits for the device.
TEST_F(DurableFileTest, ReplacingTheNameNeverWritesThroughIt) {
  DurableWriteOptions ours;
  ours.flush = false;
  ours.replace_name = true;
  put(dir_ / "users-file", "the user's");
  fs::create_symlink(dir_ / "users-file", dir_ / "link");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir_ / "folder");
  testing::DurableCallsRecorder recorder;
  for (const char* name : {"link", "fifo", "plain"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(write_file_durably(dir_ / name, writes(std::string("ours: ") + name), ours), dir_ / name);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / name)));
    EXPECT_EQ(read(dir_ / name), std::string("ours: ") + name);
  }
  EXPECT_EQ(read(dir_ / "users-file"), "the user's");
  EXPECT_EQ(error_of([&] { write_file_durably(dir_ / "folder", writes("x"), ours); }), EISDIR);
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{"fifo", "folder", "link", "plain", "users-file"}));
  ASSERT_EQ(recorder.calls().size(), 3u);
  for (const auto& call : recorder.calls()) EXPECT_EQ(call.what, "rename");
}

TEST_F(DurableFileTest, TheTemporaryFileGoesBesideTheLinksTarget) {
  fs::create_directories(dir_ / "elsewhere");
  fs::create_symlink(dir_ / "elsewhere" / "real", dir_ / "link");
  testing::DurableCallsRecorder recorder;
  write_file_durably(dir_ / "link", writes("x"));
  ASSERT_EQ(recorder.calls().size(), 3u);
  EXPECT_EQ(recorder.calls()[1].from.parent_path(), dir_ / "elsewhere") << "a rename cannot cross file systems";
  EXPECT_EQ(recorder.calls()[2].path, dir_ / "elsewhere");
}

TEST_F(DurableFileTest, FailuresLeaveTheEarlierFileAndNoTemporary) {
  put(dir_ / "f", "earlier");
  EXPECT_THROW(write_file_durably(dir_ / "f",
                                  [](int fd) {
                                    write_all(fd, "partial");
                                    throw std::runtime_error("disk went away");
                                  }),
               std::runtime_error);
  {
    testing::DurableCallsRecorder recorder;
    recorder.fail_renames();
    EXPECT_EQ(error_of([&] { write_file_durably(dir_ / "f", writes("new")); }), EXDEV);
  }
  EXPECT_EQ(read(dir_ / "f"), "earlier");
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"f"});

  fs::create_directories(dir_ / "sub");
  fs::create_symlink("a", dir_ / "loop-b");
  fs::create_symlink("loop-b", dir_ / "a");
  EXPECT_EQ(error_of([&] { write_file_durably(dir_ / "missing" / "f", writes("x")); }), ENOENT);
  EXPECT_EQ(error_of([&] { write_file_durably(dir_ / "sub", writes("x")); }), EISDIR);
  EXPECT_EQ(error_of([&] { write_file_durably(dir_ / "sub/", writes("x")); }), EISDIR);
  EXPECT_EQ(error_of([&] { write_file_durably(dir_ / "a", writes("x")); }), ELOOP);
  EXPECT_EQ(error_of([&] { write_file_durably("/dev/null", writes("x")); }), EINVAL) << "not a regular file";
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{"a", "f", "loop-b", "sub"}));
  EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
}

TEST_F(DurableFileTest, ANamedTemporaryReplacesALeftoverOfTheSameName) {
  const std::string own = "store.tmp-" + std::to_string(::getpid());
  put(dir_ / own, "left by a killed process of the same number");
  DurableWriteOptions options;
  options.temp_mark = ".tmp-";
  testing::DurableCallsRecorder recorder;
  write_file_durably(dir_ / "store", writes("saved"), options);
  ASSERT_EQ(recorder.calls().size(), 3u);
  EXPECT_EQ(recorder.calls()[1].from, dir_ / own);
  EXPECT_EQ(read(dir_ / "store"), "saved");
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"store"});
}

TEST_F(DurableFileTest, PastTheFileSizeLimitTheWriteFailsWithEfbigAndLeavesNoTemporary) {
  put(dir_ / "form.pdf", "old form");
  // In a child: the limit and the signal's disposition are the process's own.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // as the programs do at start-up
    const rlimit limit{16 * 1024, 16 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    const int error = error_of([&] { write_file_durably(dir_ / "form.pdf", writes(std::string(64 * 1024, 'x'))); });
    ::_exit(error == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail with EFBIG";
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"form.pdf"});
  EXPECT_EQ(read(dir_ / "form.pdf"), "old form");
}

// A process number that was in use and is no longer.
pid_t gone_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Process numbers above the kernel's bound on them (4194304): no process ever has one. A desktop
// with a pid_max that high gives its processes numbers of seven digits.
const std::string kNoProcess[] = {"9999999", "999999999"};

TEST_F(DurableFileTest, AWriteRemovesTheTemporaryThatAKilledWriterLeft) {
  put(dir_ / "form.pdf", "old form");
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // Killed between creating the temporary file and renaming it.
    DurableFile file(dir_ / "form.pdf");
    write_all(file.fd(), "half a form");
    ::_exit(0);
  }
  ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);
  ASSERT_EQ(entries(dir_).size(), 2u) << "the killed writer left its temporary file";

  write_file_durably(dir_ / "form.pdf", writes("new form"));
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"form.pdf"});
  EXPECT_EQ(read(dir_ / "form.pdf"), "new form");
}

TEST_F(DurableFileTest, RemovesOnlyRegularTemporariesOfThisTargetWhoseProcessIsGone) {
  const std::string dead = std::to_string(gone_pid());
  const std::string alive = std::to_string(::getppid());
  const std::string self = std::to_string(::getpid());
  const std::string random = "0123456789abcdef";
  const auto temp = [&](const std::string& target, const std::string& pid) {
    return "." + target + "." + pid + ".3." + random + ".tmp";
  };
  std::vector<std::string> removed = {temp("form.pdf", dead), ".form.pdf." + dead + ".17.fedcba9876543210.tmp"};
  for (const std::string& none : kNoProcess) removed.push_back(temp("form.pdf", none));
  const std::vector<std::string> kept = {
      temp("form.pdf", alive),                           // a write still running in another process
      temp("form.pdf", self),                            // one of this process's own
      temp("other.pdf", dead),                           // another target's
      temp("form", dead),                                // a shorter name's
      ".form.pdf." + dead + ".3." + random + ".tmp.x",   // not the pattern
      ".form.pdf." + dead + ".3." + random.substr(1) + ".tmp",
      ".form.pdf." + dead + ".3.0123456789ABCDEF.tmp",
      ".form.pdf." + dead + "." + random + ".tmp",
      ".form.pdf.x" + dead + ".3." + random + ".tmp",
      ".form.pdf.0" + dead + ".3." + random + ".tmp",
      "form.pdf.tmp-" + dead,                            // the other pattern
      "form.pdf",
  };
  for (const auto& name : removed) put(dir_ / name, "stale");
  for (const auto& name : kept) put(dir_ / name, "keep");
  // Our pattern and a gone process, but no regular file of its own.
  const std::vector<std::string> not_files = {temp("form.pdf", dead + "1"), temp("form.pdf", dead + "2"),
                                              temp("form.pdf", dead + "3")};
  fs::create_symlink(dir_ / "form.pdf", dir_ / not_files[0]);
  fs::create_directory(dir_ / not_files[1]);
  ASSERT_EQ(::mkfifo((dir_ / not_files[2]).c_str(), 0600), 0);

  remove_stale_temporaries(dir_ / "form.pdf");
  for (const auto& name : removed) EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / name))) << name;
  for (const auto& name : kept) EXPECT_EQ(read(dir_ / name), "keep") << name;
  for (const auto& name : not_files) EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ / name))) << name;
}

TEST_F(DurableFileTest, TheNamedPatternIsTheTargetTheMarkAndADeadProcess) {
  const std::string dead = std::to_string(gone_pid());
  std::vector<std::string> removed = {"resumes.store.tmp-" + dead};
  for (const std::string& none : kNoProcess) removed.push_back("resumes.store.tmp-" + none);
  for (const auto& name : removed) put(dir_ / name, "stale");
  const std::vector<std::string> kept = {"resumes.store.tmp-" + std::to_string(::getppid()),
                                         "other.store.tmp-" + dead, "resumes.store.tmp-" + dead + ".x",
                                         "resumes.store.tmp-", "resumes.store.tmp-12ab",
                                         ".resumes.store." + dead + ".0.0123456789abcdef.tmp"};
  for (const auto& name : kept) put(dir_ / name, "keep");
  DurableWriteOptions options;
  options.temp_mark = ".tmp-";
  // Through a link: the temporaries lie beside the link's target.
  fs::create_symlink(dir_ / "resumes.store", dir_ / "link.store");
  remove_stale_temporaries(dir_ / "link.store", options);
  for (const auto& name : removed) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  for (const auto& name : kept) EXPECT_EQ(read(dir_ / name), "keep") << name;
}

}  // namespace
}  // namespace quorvane::files
