#include "quorvane/files/durable_file.hpp"

#include <grp.h>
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
  // The hidden names in `folder`: where the writer's temporaries go.
  std::vector<std::string> hidden(const fs::path& folder) const {
    std::vector<std::string> names = entries(folder);
    std::erase_if(names, [](const std::string& n) { return n[0] != '.'; });
    return names;
  }
  static ino_t inode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
  }
};

// Runs `body` in a child process and answers what it answers (-1: the child did not end by
// itself). As root the child is user and group 65534 first, for whom folder modes and owners
// hold; otherwise it is this user.
int as_another_user(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      ::_exit(100);
    }
    ::_exit(body());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The user that as_another_user runs as.
uid_t other_user() { return ::geteuid() == 0 ? 65534 : ::geteuid(); }

// A writer in a child process that has made its temporary file for `target` and written `text`
// into it, and stays so until killed (at the latest when this goes).
class ChildWriter {
 public:
  ChildWriter(const fs::path& target, const std::string& text) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      DurableFile file(target);
      write_all(file.fd(), text);
      (void)!::write(ready[1], "1", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    if (pid_ > 0 && ::read(ready[0], &c, 1) != 1) kill();
    ::close(ready[0]);
  }
  ~ChildWriter() { kill(); }
  ChildWriter(const ChildWriter&) = delete;
  ChildWriter& operator=(const ChildWriter&) = delete;

  bool started() const { return pid_ > 0; }
  bool stop() const { return ::kill(pid_, SIGSTOP) == 0; }
  // Ends it as a kill mid-write would; true once it is gone.
  bool kill() {
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGKILL);
    const bool ended = ::waitpid(std::exchange(pid_, -1), nullptr, 0) > 0;
    return ended;
  }

 private:
  pid_t pid_ = -1;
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
  // Killed between creating the temporary file and renaming it.
  ASSERT_TRUE(ChildWriter(dir_ / "form.pdf", "half a form").kill());
  ASSERT_EQ(entries(dir_).size(), 2u) << "the killed writer left its temporary file";

  write_file_durably(dir_ / "form.pdf", writes("new form"));
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"form.pdf"});
  EXPECT_EQ(read(dir_ / "form.pdf"), "new form");
}

// Temporaries of earlier builds took no lock: their process number tells. One of this process's
// own number is an earlier process's (in a sandbox every run may get the same number): this build
// never makes them.
TEST_F(DurableFileTest, RemovesEarlierBuildsRegularTemporariesWhoseProcessIsGone) {
  const std::string dead = std::to_string(gone_pid());
  const std::string alive = std::to_string(::getppid());
  const std::string self = std::to_string(::getpid());
  const std::string random = "0123456789abcdef";
  const auto temp = [&](const std::string& target, const std::string& pid) {
    return "." + target + "." + pid + ".3." + random + ".tmp";
  };
  std::vector<std::string> removed = {temp("form.pdf", dead), ".form.pdf." + dead + ".17.fedcba9876543210.tmp",
                                      temp("form.pdf", self),   // an earlier process of this number
                                      temp("other.pdf", dead),  // another target's
                                      temp("form", dead),       // a shorter name's
                                      temp("backup-20240105.bak", dead)};
  for (const std::string& none : kNoProcess) removed.push_back(temp("form.pdf", none));
  const std::vector<std::string> kept = {
      temp("form.pdf", alive),                           // a write still running in another process
      ".form.pdf." + dead + ".3." + random + ".tmp.x",   // not the pattern
      ".form.pdf." + dead + ".3." + random.substr(1) + ".tmp",
      ".form.pdf." + dead + ".3.0123456789ABCDEF.tmp",
      ".form.pdf." + dead + "." + random + ".tmp",
      ".form.pdf.x" + dead + ".3." + random + ".tmp",
      ".form.pdf.0" + dead + ".3." + random + ".tmp",
      "." + dead + ".3." + random + ".tmp",              // no target's name
      "form.pdf.tmp-" + dead,                            // the store's pattern, not asked for
      "form.pdf",
  };
  for (const auto& name : removed) put(dir_ / name, "stale");
  for (const auto& name : kept) put(dir_ / name, "keep");
  // Our pattern and a gone process, but no regular file of its own.
  const std::vector<std::string> not_files = {temp("form.pdf", dead + "1"), temp("form.pdf", dead + "2"),
                                              temp("form.pdf", dead + "3"), temp("linked.pdf", dead)};
  fs::create_symlink(dir_ / "form.pdf", dir_ / not_files[0]);
  fs::create_directory(dir_ / not_files[1]);
  ASSERT_EQ(::mkfifo((dir_ / not_files[2]).c_str(), 0600), 0);
  put(dir_ / "linked.pdf", "keep");
  fs::create_hard_link(dir_ / "linked.pdf", dir_ / not_files[3]);  // a file of two names

  remove_stale_temporaries(dir_ / "form.pdf");
  for (const auto& name : removed) EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / name))) << name;
  for (const auto& name : kept) EXPECT_EQ(read(dir_ / name), "keep") << name;
  for (const auto& name : not_files) EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ / name))) << name;
}

TEST_F(DurableFileTest, TheStoresEarlierPatternIsTheTargetTheMarkAndADeadProcess) {
  const std::string dead = std::to_string(gone_pid());
  std::vector<std::string> removed = {"resumes.store.tmp-" + dead, "resumes.store.tmp-" + std::to_string(::getpid())};
  for (const std::string& none : kNoProcess) removed.push_back("resumes.store.tmp-" + none);
  for (const auto& name : removed) put(dir_ / name, "stale");
  const std::vector<std::string> kept = {"resumes.store.tmp-" + std::to_string(::getppid()),
                                         "other.store.tmp-" + dead, "resumes.store.tmp-" + dead + ".x",
                                         "resumes.store.tmp-", "resumes.store.tmp-12ab"};
  for (const auto& name : kept) put(dir_ / name, "keep");
  // Through a link: the temporaries lie beside the link's target.
  fs::create_symlink(dir_ / "resumes.store", dir_ / "link.store");
  remove_stale_temporaries(dir_ / "link.store", ".tmp-");
  for (const auto& name : removed) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  for (const auto& name : kept) EXPECT_EQ(read(dir_ / name), "keep") << name;

  // Without the mark, a write leaves that pattern alone.
  put(dir_ / removed[0], "stale");
  write_file_durably(dir_ / "resumes.store", writes("{}"));
  EXPECT_EQ(read(dir_ / removed[0]), "stale");
}

// However long a name the file system takes, the write goes through: the temporary's name has a
// length of its own.
TEST_F(DurableFileTest, NamesUpToTheFileSystemsLimitAreWritten) {
  std::string chinese;
  for (int i = 0; i < 80; ++i) chinese += "备";  // three bytes each
  const std::string names[] = {std::string(255, 'n'), chinese + ".bak", std::string(251, 'x') + ".pdf"};
  testing::DurableCallsRecorder recorder;
  for (const auto& name : names) {
    SCOPED_TRACE(name.size());
    EXPECT_EQ(error_of([&] { write_file_durably(dir_ / name, writes("first")); }), 0) << "a new file";
    EXPECT_EQ(error_of([&] {
                DurableFile file(dir_ / name);
                write_all(file.fd(), "second");
                file.commit();
              }),
              0)
        << "a replaced file, in two steps";
    EXPECT_EQ(read(dir_ / name), "second");
  }
  EXPECT_EQ(entries(dir_).size(), 3u);
  for (const auto& call : recorder.calls()) {
    if (call.what == "rename") {
      EXPECT_TRUE(testing::looks_like_temporary(call.from.filename())) << call.from;
    }
  }
}

// What a writer killed mid-write left is removed by the next write into that folder, whatever
// either target's name (a backup's name carries its date); what only looks like it stays.
TEST_F(DurableFileTest, AWriteRemovesEveryDeadWritersTemporaryInItsFolderAndNothingElse) {
  // Names of the writer's own making, free again once their writes were done.
  std::vector<std::string> made;
  {
    testing::DurableCallsRecorder recorder;
    for (int i = 0; i < 5; ++i) write_file_durably(dir_ / "harvest", writes("x"));
    for (const auto& call : recorder.calls()) {
      if (call.what == "rename") made.push_back(call.from.filename());
    }
  }
  fs::remove(dir_ / "harvest");
  ASSERT_EQ(made.size(), 5u);

  ASSERT_TRUE(ChildWriter(dir_ / "backup-20240105.bak", "half a backup").kill());
  const std::vector<std::string> left = hidden(dir_);
  ASSERT_EQ(left.size(), 1u) << "the killed writer left its temporary file";

  // Lookalikes: our shape with a check that fails; names of our making on what is no file of
  // ours alone.
  std::string broken = made[0];
  broken[5] = broken[5] == 'a' ? 'b' : 'a';
  put(dir_ / broken, "keep");
  put(dir_ / "linked", "keep");
  fs::create_hard_link(dir_ / "linked", dir_ / made[1]);
  fs::create_symlink(dir_ / "linked", dir_ / made[2]);
  fs::create_directory(dir_ / made[3]);
  std::vector<std::string> kept = {broken, made[1], made[2], made[3]};
  if (::geteuid() == 0) {
    put(dir_ / made[4], "another user's");
    ASSERT_EQ(::chown((dir_ / made[4]).c_str(), 65534, 65534), 0);
    kept.push_back(made[4]);
  }

  write_file_durably(dir_ / "backup-20240106.bak", writes("the next day's"));
  EXPECT_FALSE(fs::exists(dir_ / left[0])) << "the dead writer's temporary stayed";
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(dir_ / name))) << name;
  EXPECT_EQ(read(dir_ / "backup-20240106.bak"), "the next day's");
  EXPECT_FALSE(fs::exists(dir_ / "backup-20240105.bak"));
}

// A writer still at work (here stopped) holds its temporary locked: no tidy-up takes it, whatever
// its process number; once the writer is gone, the next write removes it.
TEST_F(DurableFileTest, ALiveWritersTemporaryStaysUntilItsWriterIsGone) {
  ChildWriter writer(dir_ / "form.pdf", "half a form");
  ASSERT_TRUE(writer.started());
  ASSERT_TRUE(writer.stop());
  const std::vector<std::string> theirs = hidden(dir_);
  ASSERT_EQ(theirs.size(), 1u);
  {
    // One of this process's own, beside it, too.
    DurableFile mine(dir_ / "mine.pdf");
    std::vector<std::string> ours = hidden(dir_);
    std::erase(ours, theirs[0]);
    ASSERT_EQ(ours.size(), 1u);
    write_file_durably(dir_ / "other.pdf", writes("x"));
    remove_stale_temporaries(dir_ / "form.pdf");
    EXPECT_TRUE(fs::exists(dir_ / theirs[0])) << "a live writer's temporary was taken";
    EXPECT_TRUE(fs::exists(dir_ / ours[0])) << "this process's own temporary was taken";
    write_all(mine.fd(), "mine");
    EXPECT_EQ(error_of([&] { mine.commit(); }), 0);
  }

  ASSERT_TRUE(writer.kill());
  write_file_durably(dir_ / "other.pdf", writes("y"));
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{"mine.pdf", "other.pdf"}));
}

// A file of several names is written in place, so that every name sees the new bytes. A writer
// that asks never to write in place (the store) replaces it all the same.
TEST_F(DurableFileTest, AFileOfSeveralNamesIsWrittenInPlace) {
  put(dir_ / "form.pdf", "the old form, longer than the new");
  ::chmod((dir_ / "form.pdf").c_str(), 0640);
  fs::create_hard_link(dir_ / "form.pdf", dir_ / "copy.pdf");
  const ino_t before = inode(dir_ / "form.pdf");
  {
    testing::DurableCallsRecorder recorder;
    EXPECT_EQ(write_file_durably(dir_ / "form.pdf", writes("the new form")), dir_ / "form.pdf");
    ASSERT_EQ(recorder.calls().size(), 1u) << "flushed, and nothing renamed";
    EXPECT_EQ(recorder.calls()[0].what, "fsync file");
    EXPECT_EQ(recorder.calls()[0].path, dir_ / "form.pdf");
  }
  EXPECT_EQ(read(dir_ / "form.pdf"), "the new form");
  EXPECT_EQ(read(dir_ / "copy.pdf"), "the new form");
  EXPECT_EQ(inode(dir_ / "form.pdf"), before);
  EXPECT_EQ(fs::hard_link_count(dir_ / "copy.pdf"), 2u);
  EXPECT_EQ(fs::status(dir_ / "form.pdf").permissions(), fs::perms(0640));
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{"copy.pdf", "form.pdf"}));
  {
    // What is written in place cannot be taken back: dropped uncommitted, the file is short.
    DurableFile file(dir_ / "copy.pdf");
    EXPECT_TRUE(file.in_place());
    write_all(file.fd(), "the n");
  }
  EXPECT_EQ(read(dir_ / "form.pdf"), "the n");
  put(dir_ / "form.pdf", "the new form");

  DurableWriteOptions replace;
  replace.in_place_when_needed = false;
  write_file_durably(dir_ / "form.pdf", writes("replaced"), replace);
  EXPECT_EQ(read(dir_ / "form.pdf"), "replaced");
  EXPECT_EQ(read(dir_ / "copy.pdf"), "the new form");
  EXPECT_EQ(fs::hard_link_count(dir_ / "copy.pdf"), 1u);
}

// In a folder closed to the writer, a file open to it is written in place; a new file cannot be
// made there.
TEST_F(DurableFileTest, AFileOpenToUsInAFolderClosedToUsIsWrittenInPlace) {
  fs::create_directory(dir_ / "closed");
  put(dir_ / "closed" / "backup.bak", "the earlier backup, longer than the new");
  ASSERT_EQ(::chown((dir_ / "closed" / "backup.bak").c_str(), other_user(), static_cast<gid_t>(-1)), 0);
  ::chmod(dir_.c_str(), 0755);
  ::chmod((dir_ / "closed").c_str(), 0555);
  const ino_t before = inode(dir_ / "closed" / "backup.bak");
  const int replaced = as_another_user([&] {
    return error_of([&] { write_file_durably(dir_ / "closed" / "backup.bak", writes("the new backup")); });
  });
  const int created =
      as_another_user([&] { return error_of([&] { write_file_durably(dir_ / "closed" / "new.bak", writes("x")); }); });
  ::chmod((dir_ / "closed").c_str(), 0755);
  EXPECT_EQ(replaced, 0);
  EXPECT_EQ(created, EACCES);
  EXPECT_EQ(read(dir_ / "closed" / "backup.bak"), "the new backup");
  EXPECT_EQ(inode(dir_ / "closed" / "backup.bak"), before);
  EXPECT_EQ(entries(dir_ / "closed"), std::vector<std::string>{"backup.bak"});
}

// A replaced file keeps its owner and group: as root through the rename, the temporary given
// them; as a user who cannot give them, in place.
TEST_F(DurableFileTest, AFileOfAnotherOwnerOrGroupKeepsThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root makes a file of another owner";
  ::chmod(dir_.c_str(), 0777);
  const auto owner = [](const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return std::pair{st.st_uid, st.st_gid};
  };
  put(dir_ / "theirs.pdf", "theirs, before");
  ASSERT_EQ(::chown((dir_ / "theirs.pdf").c_str(), 65534, 65534), 0);
  ::chmod((dir_ / "theirs.pdf").c_str(), 0604);
  write_file_durably(dir_ / "theirs.pdf", writes("root's"));
  EXPECT_EQ(read(dir_ / "theirs.pdf"), "root's");
  EXPECT_EQ(owner(dir_ / "theirs.pdf"), std::pair(65534u, 65534u));
  EXPECT_EQ(fs::status(dir_ / "theirs.pdf").permissions(), fs::perms(0604));

  // Written by user 65534: root's file open to all, and one of 65534's own in root's group.
  put(dir_ / "roots.pdf", "root's, before");
  ::chmod((dir_ / "roots.pdf").c_str(), 0666);
  put(dir_ / "group.pdf", "root's group, before");
  ASSERT_EQ(::chown((dir_ / "group.pdf").c_str(), 65534, 0), 0);
  ::chmod((dir_ / "group.pdf").c_str(), 0640);
  const ino_t roots = inode(dir_ / "roots.pdf"), group = inode(dir_ / "group.pdf");
  EXPECT_EQ(as_another_user([&] { return error_of([&] { write_file_durably(dir_ / "roots.pdf", writes("65534's")); }); }), 0);
  EXPECT_EQ(as_another_user([&] { return error_of([&] { write_file_durably(dir_ / "group.pdf", writes("65534's")); }); }), 0);
  EXPECT_EQ(read(dir_ / "roots.pdf"), "65534's");
  EXPECT_EQ(owner(dir_ / "roots.pdf"), std::pair(0u, 0u));
  EXPECT_EQ(inode(dir_ / "roots.pdf"), roots);
  EXPECT_EQ(read(dir_ / "group.pdf"), "65534's");
  EXPECT_EQ(owner(dir_ / "group.pdf"), std::pair(65534u, 0u));
  EXPECT_EQ(inode(dir_ / "group.pdf"), group);
  EXPECT_EQ(fs::status(dir_ / "group.pdf").permissions(), fs::perms(0640));
  EXPECT_EQ(entries(dir_), (std::vector<std::string>{"group.pdf", "roots.pdf", "theirs.pdf"}));
}

// The write holds on to its folder: moved meanwhile, the folder gets the file, and no temporary
// stays anywhere.
TEST_F(DurableFileTest, AFolderMovedMidWriteGetsTheFile) {
  fs::create_directory(dir_ / "before");
  put(dir_ / "before" / "form.pdf", "old");
  DurableFile file(dir_ / "before" / "form.pdf");
  write_all(file.fd(), "new");
  fs::rename(dir_ / "before", dir_ / "after");
  EXPECT_EQ(error_of([&] { file.commit(); }), 0);
  EXPECT_EQ(read(dir_ / "after" / "form.pdf"), "new");
  EXPECT_EQ(entries(dir_ / "after"), std::vector<std::string>{"form.pdf"});
  EXPECT_EQ(entries(dir_), std::vector<std::string>{"after"});
}

}  // namespace
}  // namespace quorvane::files
