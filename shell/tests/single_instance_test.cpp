#include "common/single_instance.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "temp_folder_test.hpp"

namespace quorvane::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SingleInstanceTest : public files::testing::TempFolderTest {
 protected:
  fs::path folder() const { return dir_ / "velmora-2024"; }
  // A runtime folder of the user's own, as the session has one.
  fs::path runtime() const {
    const fs::path path = dir_ / "runtime";
    if (fs::create_directory(path)) fs::permissions(path, fs::perms{0700});
    return path;
  }
};

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Whether another open file can take an exclusive lock on `path` now (released at once).
bool lockable(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return locked;
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Another process that tries to take `folder` and stays until this one goes, answering later
// starts as the window does. held() is '1' when it holds the folder, '0' when another process
// does, 'e' when no lock was possible. As root, `unprivileged` makes it user and group 65534
// first, for whom a folder of mode 0555 really is read-only ('w' when it is writable for it all
// the same, 'u' when it stayed root).
class ChildHolder {
 public:
  explicit ChildHolder(const fs::path& folder, bool unprivileged = false,
                       const std::optional<fs::path>& runtime = std::nullopt) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      std::unique_ptr<SingleInstance> instance;  // held until killed
      const char held = try_to_hold(folder, unprivileged, runtime, instance);
      (void)!::write(ready[1], &held, 1);
      for (;;) {
        pollfd p{instance ? instance->listen_fd() : -1, POLLIN, 0};
        if (::poll(&p, 1, -1) == 1) instance->answer_one(true);
      }
    }
    ::close(ready[1]);
    if (pid_ < 0 || ::read(ready[0], &held_, 1) != 1) held_ = '?';
    ::close(ready[0]);
  }
  ~ChildHolder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ChildHolder(const ChildHolder&) = delete;
  ChildHolder& operator=(const ChildHolder&) = delete;
  char held() const { return held_; }

 private:
  static char try_to_hold(const fs::path& folder, bool unprivileged, const std::optional<fs::path>& runtime,
                          std::unique_ptr<SingleInstance>& instance) {
    if (unprivileged) {
      if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
        return 'u';
      }
      if (::access(folder.c_str(), W_OK) == 0) return 'w';
    }
    try {
      instance = SingleInstance::acquire(folder, runtime);
      return instance ? '1' : '0';
    } catch (const std::system_error&) {
      return 'e';
    }
  }

  pid_t pid_ = -1;
  char held_ = '?';
};

// Answers later starts the way the running window does, until stopped.
class Answering {
 public:
  explicit Answering(SingleInstance& instance) : thread_([this, &instance] {
      while (!stop_) {
        pollfd p{instance.listen_fd(), POLLIN, 0};
        if (::poll(&p, 1, 20) == 1) {
          ++presented_;
          instance.answer_one(true);
        }
      }
    }) {}
  ~Answering() {
    stop_ = true;
    thread_.join();
  }
  int presented() const { return presented_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> presented_{0};
  std::thread thread_;
};

// A start of an earlier build: it locks only "instance.lock" (when `locks`) and answers at
// "<folder>/instance.sock", until it goes.
class EarlierBuild {
 public:
  explicit EarlierBuild(const fs::path& folder, bool locks = true) : socket_(folder / "instance.sock") {
    fs::create_directories(folder);
    if (locks) {
      lock_ = ::open((folder / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      EXPECT_EQ(::flock(lock_, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
    }
    listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_.c_str());
    ::unlink(socket_.c_str());
    EXPECT_EQ(::bind(listen_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listen_, 8), 0);
    thread_ = std::thread([this] {
      while (!stop_) {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, 20) != 1) continue;
        const int fd = ::accept(listen_, nullptr, nullptr);
        if (fd < 0) continue;
        (void)!::send(fd, "presented\n", 10, MSG_NOSIGNAL);
        ::close(fd);
      }
    });
  }
  ~EarlierBuild() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
    if (lock_ >= 0) ::close(lock_);
  }
  const fs::path& socket() const { return socket_; }

 private:
  fs::path socket_;
  int lock_ = -1;
  int listen_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(SingleInstanceTest, OneHolderPerFolderUntilItIsGone) {
  auto first = SingleInstance::acquire(folder());
  ASSERT_NE(first, nullptr);
  EXPECT_GE(first->listen_fd(), 0);
  // Without a runtime folder the socket lies beside the lock file.
  EXPECT_EQ(names_in(folder()), (std::set<std::string>{"instance.lock", "instance.sock"}));
  EXPECT_TRUE(fs::is_socket(folder() / "instance.sock"));
  EXPECT_FALSE(lockable(folder(), O_RDONLY | O_DIRECTORY)) << "the folder";
  EXPECT_FALSE(lockable(folder() / "instance.lock", O_RDWR)) << "the file";
  EXPECT_EQ(SingleInstance::acquire(folder()), nullptr);
  EXPECT_EQ(SingleInstance::acquire(folder().string() + "/"), nullptr) << "the same folder, spelt otherwise";
  // Another folder is another program's.
  auto other = SingleInstance::acquire(dir_ / "other");
  EXPECT_NE(other, nullptr);
  first.reset();
  EXPECT_FALSE(fs::exists(folder() / "instance.sock"));
  EXPECT_TRUE(lockable(folder(), O_RDONLY | O_DIRECTORY) && lockable(folder() / "instance.lock", O_RDWR));
  EXPECT_NE(SingleInstance::acquire(folder()), nullptr);
}

TEST_F(SingleInstanceTest, AKilledHolderLeavesNoLockBehind) {
  auto holder = std::make_unique<ChildHolder>(folder());
  ASSERT_EQ(holder->held(), '1');
  EXPECT_EQ(SingleInstance::acquire(folder()), nullptr) << "held by another process";
  holder.reset();  // killed
  // Its socket file is still there; the next holder replaces it.
  EXPECT_TRUE(fs::exists(folder() / "instance.sock"));
  auto next = SingleInstance::acquire(folder());
  ASSERT_NE(next, nullptr);
  Answering answering(*next);
  EXPECT_TRUE(ask_to_present(folder(), 5s));
}

TEST_F(SingleInstanceTest, WhateverLiesInTheFolderTheLockHolds) {
  // Names an earlier version locked, or anything a user or another program left there.
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directory(elsewhere);
  const struct {
    const char* what;
    void (*place)(const fs::path& at, const fs::path& elsewhere);
  } cases[] = {
      {"a directory", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
      {"a link to a missing file",
       [](const fs::path& at, const fs::path& e) { fs::create_symlink(e / "missing", at); }},
      {"a link to a folder", [](const fs::path& at, const fs::path& e) { fs::create_directory_symlink(e, at); }},
      {"a read-only file", [](const fs::path& at, const fs::path&) {
         std::ofstream(at).put('x');
         fs::permissions(at, fs::perms::owner_read);
       }},
      // Opening one for reading alone would wait for a writer.
      {"a FIFO", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = dir_ / "data" / c.what;
    fs::create_directories(folder);
    for (const char* name : {"instance.lock", "instance.sock"}) c.place(folder / name, elsewhere);
    const auto lying = fs::symlink_status(folder / "instance.lock").type();
    {
      auto first = SingleInstance::acquire(folder);
      ASSERT_NE(first, nullptr);
      EXPECT_EQ(SingleInstance::acquire(folder), nullptr);
      EXPECT_EQ(ChildHolder(folder).held(), '0') << "held for another process too";
      EXPECT_EQ(fs::symlink_status(folder / "instance.lock").type(), lying) << "left as it was";
    }
    EXPECT_NE(SingleInstance::acquire(folder), nullptr) << "free again";
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing made through a link";
  }
}

TEST_F(SingleInstanceTest, OneHolderPerReadOnlyFolder) {
  // Neither a lock file nor the socket can be made there, and the lock holds all the same.
  fs::permissions(dir_, fs::perms{0755});
  fs::create_directory(folder());
  fs::permissions(folder(), fs::perms{0555});
  auto first = std::make_unique<ChildHolder>(folder(), true);
  ASSERT_EQ(first->held(), '1');
  EXPECT_EQ(ChildHolder(folder(), true).held(), '0');
  first.reset();
  EXPECT_EQ(ChildHolder(folder(), true).held(), '1') << "free again once the holder is gone";
  EXPECT_TRUE(fs::is_empty(folder()));
}

TEST_F(SingleInstanceTest, WithoutAFolderToLockThereIsNoInstance) {
  const fs::path file = dir_ / "a-file";
  std::ofstream(file).put('x');
  // Where the folder cannot be: nothing can be locked, and running unlocked is no way out.
  for (const fs::path& folder : {file, file / "velmora-2024"}) {
    SCOPED_TRACE(folder.string());
    try {
      SingleInstance::acquire(folder);
      ADD_FAILURE() << "acquired";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::errc::not_a_directory);
      EXPECT_NE(std::string(e.what()).find(folder.string()), std::string::npos) << e.what();
    }
  }
}

TEST_F(SingleInstanceTest, TheSocketIsTheOwnersAloneWhateverTheUmask) {
  // Other members of the group must not bring the window forward.
  const mode_t umask = ::umask(002);
  auto instance = SingleInstance::acquire(folder());
  ::umask(umask);
  ASSERT_NE(instance, nullptr);
  struct stat st {};
  ASSERT_EQ(::stat((folder() / "instance.sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(SingleInstanceTest, ALaterStartAsksTheHolderToPresentItsWindow) {
  auto instance = SingleInstance::acquire(folder());
  ASSERT_NE(instance, nullptr);
  {
    Answering answering(*instance);
    EXPECT_TRUE(ask_to_present(folder(), 5s));
    EXPECT_TRUE(ask_to_present(folder(), 5s));
    EXPECT_EQ(answering.presented(), 2);
  }
  // A holder without a window to present says nothing, and at once.
  std::thread declining([&] {
    pollfd p{instance->listen_fd(), POLLIN, 0};
    if (::poll(&p, 1, 5000) == 1) instance->answer_one(false);
  });
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_FALSE(ask_to_present(folder(), 5s));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 4s);
  declining.join();
  // A holder that does not answer (stopped, hung): the wait ends at the patience.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(ask_to_present(folder(), 300ms));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
  // Nobody there at all.
  instance.reset();
  EXPECT_FALSE(ask_to_present(folder(), 200ms));
  EXPECT_FALSE(ask_to_present(dir_ / "never-made", 200ms));
}

TEST_F(SingleInstanceTest, AnAnswerLaterThanTheConnectionStillCounts) {
  // The holder takes the lock and listens before its window exists: the question waits in
  // the socket's queue until the window can answer it.
  auto instance = SingleInstance::acquire(folder());
  ASSERT_NE(instance, nullptr);
  std::thread late([&] {
    std::this_thread::sleep_for(300ms);
    pollfd p{instance->listen_fd(), POLLIN, 0};
    if (::poll(&p, 1, 5000) == 1) instance->answer_one(true);
  });
  EXPECT_TRUE(ask_to_present(folder(), 5s));
  late.join();
}

TEST_F(SingleInstanceTest, AQuestionBeforeTheHolderListensIsAnswered) {
  // Two starts at once: the later one may ask before the first has even made the folder.
  for (const auto& runtime : {std::optional<fs::path>(runtime()), std::optional<fs::path>()}) {
    SCOPED_TRACE(runtime ? "with a runtime folder" : "without one");
    std::unique_ptr<SingleInstance> instance;
    std::thread starting([&] {
      std::this_thread::sleep_for(300ms);
      instance = SingleInstance::acquire(folder(), runtime);
      pollfd p{instance ? instance->listen_fd() : -1, POLLIN, 0};
      if (instance && ::poll(&p, 1, 5000) == 1) instance->answer_one(true);
    });
    EXPECT_TRUE(ask_to_present(folder(), 5s, runtime));
    starting.join();
    instance.reset();
    fs::remove_all(folder());
  }
}

TEST_F(SingleInstanceTest, AHolderThatTakesNoQuestionsKeepsNobodyPastThePatience) {
  // Stopped or busy, it accepts nothing: once its queue is full, connecting must not wait.
  auto instance = SingleInstance::acquire(folder());
  ASSERT_NE(instance, nullptr);
  constexpr int kAskers = 24;
  constexpr auto kPatience = 500ms;
  struct Asked {
    bool presented;
    long long ms;
  };
  int results[2];
  ASSERT_EQ(::pipe(results), 0);
  // In a process of its own, so that an asker that hangs is ended with it.
  const pid_t askers = ::fork();
  ASSERT_GE(askers, 0);
  if (askers == 0) {
    ::close(results[0]);
    std::vector<std::thread> threads;
    for (int i = 0; i < kAskers; ++i) {
      threads.emplace_back([&] {
        const auto started = std::chrono::steady_clock::now();
        const bool presented = ask_to_present(folder(), kPatience);
        const Asked asked{presented, std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - started)
                                         .count()};
        (void)!::write(results[1], &asked, sizeof asked);  // one small write: never interleaved
      });
    }
    for (auto& t : threads) t.join();
    ::_exit(0);
  }
  ::close(results[1]);
  std::vector<Asked> answers;
  const auto give_up = std::chrono::steady_clock::now() + 30s;  // does not hang
  while (answers.size() < kAskers) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    pollfd p{results[0], POLLIN, 0};
    if (left <= 0ms || ::poll(&p, 1, static_cast<int>(left.count())) != 1) break;
    Asked asked{};
    if (::read(results[0], &asked, sizeof asked) != static_cast<ssize_t>(sizeof asked)) break;
    answers.push_back(asked);
  }
  ::kill(askers, SIGKILL);
  ::waitpid(askers, nullptr, 0);
  ::close(results[0]);
  ASSERT_EQ(answers.size(), static_cast<std::size_t>(kAskers)) << "some asker still waits";
  for (const Asked& asked : answers) {
    EXPECT_FALSE(asked.presented);
    EXPECT_LT(asked.ms, (kPatience + 1500ms).count()) << "the patience covers the connection";
  }
}

TEST_F(SingleInstanceTest, WithoutASocketTheLockStillHolds) {
  // Longer than a socket address can be.
  const fs::path deep = dir_ / std::string(120, 'd');
  auto instance = SingleInstance::acquire(deep);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->listen_fd(), -1);
  instance->answer_one(true);  // nothing to answer, and no harm
  EXPECT_EQ(SingleInstance::acquire(deep), nullptr);
  EXPECT_FALSE(ask_to_present(deep, 200ms));
}

TEST_F(SingleInstanceTest, TheLockAndTheSocketAreNotInheritedByChildren) {
  auto instance = SingleInstance::acquire(folder());
  ASSERT_NE(instance, nullptr);
  // A program the window starts (a PDF viewer) must not keep the lock after the window is gone.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::this_thread::sleep_for(200ms);  // the exec has happened
  instance.reset();
  EXPECT_NE(SingleInstance::acquire(folder()), nullptr);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST_F(SingleInstanceTest, AHolderOfTheLockFileAloneKeepsANewStartOutAndIsAskedWhereItListens) {
  // An earlier build, or this one on another machine sharing a network home: the folder's lock
  // does not reach it, the file's does.
  EarlierBuild earlier(folder());
  const struct stat before = [&] {
    struct stat st {};
    ::lstat(earlier.socket().c_str(), &st);
    return st;
  }();
  for (const auto& runtime : {std::optional<fs::path>(runtime()), std::optional<fs::path>()}) {
    SCOPED_TRACE(runtime ? "with a runtime folder" : "without one");
    EXPECT_EQ(SingleInstance::acquire(folder(), runtime), nullptr);
    EXPECT_EQ(ChildHolder(folder(), false, runtime).held(), '0');
    EXPECT_TRUE(ask_to_present(folder(), 5s, runtime)) << "its window comes forward";
  }
  struct stat after {};
  ASSERT_EQ(::lstat(earlier.socket().c_str(), &after), 0) << "its socket is left where it answers";
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_TRUE(fs::is_empty(runtime()));
  EXPECT_TRUE(lockable(folder(), O_RDONLY | O_DIRECTORY)) << "the folder is not kept locked by a start that left";
}

TEST_F(SingleInstanceTest, AListenerWhereEarlierBuildsListenKeepsItsSocket) {
  // One that runs without the lock (its lock file could not be had): whoever holds the locks
  // now must not cut its window off.
  EarlierBuild unlocked(folder(), false);
  struct stat before {};
  ASSERT_EQ(::lstat(unlocked.socket().c_str(), &before), 0);
  auto instance = SingleInstance::acquire(folder());
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->listen_fd(), -1);
  EXPECT_FALSE(instance->listen_again_if_lost()) << "and leaves it be later on";
  struct stat after {};
  ASSERT_EQ(::lstat(unlocked.socket().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_TRUE(ask_to_present(folder(), 5s));
  instance.reset();
  EXPECT_TRUE(fs::exists(unlocked.socket()));
}

TEST_F(SingleInstanceTest, TheSocketLiesInTheRuntimeFolderNamedByTheDataFolder) {
  auto instance = SingleInstance::acquire(folder(), runtime());
  ASSERT_NE(instance, nullptr);
  ASSERT_GE(instance->listen_fd(), 0);
  const auto names = names_in(runtime());
  ASSERT_EQ(names.size(), 1u);
  const std::string name = *names.begin();
  EXPECT_TRUE(std::regex_match(name, std::regex("quorvane-[0-9a-f]{32}\\.sock"))) << name;
  EXPECT_TRUE(fs::is_socket(runtime() / name));
  EXPECT_EQ(mode_of(runtime() / name), 0600u);
  EXPECT_EQ(names_in(folder()), std::set<std::string>{"instance.lock"});

  auto other = SingleInstance::acquire(dir_ / "other", runtime());
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(names_in(runtime()).size(), 2u) << "a socket of its own";
  {
    Answering answering(*instance);
    EXPECT_TRUE(ask_to_present(folder(), 5s, runtime()));
    fs::create_directory_symlink(folder(), dir_ / "link");
    EXPECT_TRUE(ask_to_present(dir_ / "link", 5s, runtime())) << "the same folder, reached through a link";
    EXPECT_EQ(answering.presented(), 2);
  }
  instance.reset();
  EXPECT_EQ(names_in(runtime()).size(), 1u);
  EXPECT_FALSE(fs::exists(runtime() / name));
}

TEST_F(SingleInstanceTest, WhereTheFolderTakesNoSocketTheRuntimeFolderDoes) {
  {
    SCOPED_TRACE("a path longer than a socket address");
    const fs::path deep = dir_ / std::string(120, 'd');
    auto instance = SingleInstance::acquire(deep, runtime());
    ASSERT_NE(instance, nullptr);
    ASSERT_GE(instance->listen_fd(), 0);
    Answering answering(*instance);
    EXPECT_TRUE(ask_to_present(deep, 5s, runtime()));
  }
  {
    SCOPED_TRACE("a read-only folder");
    fs::permissions(dir_, fs::perms{0755});
    fs::create_directory(folder());
    fs::permissions(folder(), fs::perms{0555});
    const fs::path theirs = dir_ / "runtime-65534";
    fs::create_directory(theirs);
    fs::permissions(theirs, fs::perms{0700});
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    }
    ChildHolder holder(folder(), true, theirs);
    ASSERT_EQ(holder.held(), '1');
    EXPECT_TRUE(ask_to_present(folder(), 5s, theirs));
    EXPECT_TRUE(fs::is_empty(folder()));
  }
}

TEST_F(SingleInstanceTest, ASocketDeletedOrReplacedWhileRunningIsMadeAgain) {
  const struct {
    const char* what;
    void (*replace)(const fs::path& socket);
  } cases[] = {
      {"deleted", [](const fs::path& socket) { fs::remove(socket); }},
      {"replaced by a file", [](const fs::path& socket) {
         fs::remove(socket);
         std::ofstream(socket).put('x');
       }},
      {"replaced by a socket nobody listens on", [](const fs::path& socket) {
         fs::remove(socket);
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strcpy(address.sun_path, socket.c_str());
         EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
         ::close(fd);
       }},
  };
  for (const auto& runtime : {std::optional<fs::path>(runtime()), std::optional<fs::path>()}) {
    SCOPED_TRACE(runtime ? "in the runtime folder" : "in the data folder");
    auto instance = SingleInstance::acquire(folder(), runtime);
    ASSERT_NE(instance, nullptr);
    const fs::path socket = runtime ? *runtime / *names_in(*runtime).begin() : folder() / "instance.sock";
    ASSERT_TRUE(fs::is_socket(socket));
    EXPECT_FALSE(instance->listen_again_if_lost()) << "in place: nothing to do";
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      c.replace(socket);
      EXPECT_FALSE(ask_to_present(folder(), 100ms, runtime));
      EXPECT_TRUE(instance->listen_again_if_lost());
      ASSERT_GE(instance->listen_fd(), 0);
      EXPECT_TRUE(fs::is_socket(socket));
      EXPECT_FALSE(instance->listen_again_if_lost());
      Answering answering(*instance);
      EXPECT_TRUE(ask_to_present(folder(), 5s, runtime));
    }
  }
}

TEST_F(SingleInstanceTest, AFolderMovedOrRemovedIsNoLongerHeldAtItsPath) {
  for (const bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "removed" : "moved");
    auto first = SingleInstance::acquire(folder(), runtime());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->holds_the_folder_at_its_path());
    if (removed) {
      fs::remove_all(folder());
    } else {
      fs::rename(folder(), dir_ / "moved");
    }
    EXPECT_FALSE(first->holds_the_folder_at_its_path());
    // A later start makes the folder anew and holds it: the path, and its socket, are its own.
    auto later = SingleInstance::acquire(folder(), runtime());
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(later->holds_the_folder_at_its_path());
    EXPECT_FALSE(first->holds_the_folder_at_its_path());
    EXPECT_FALSE(first->listen_again_if_lost()) << "it does not take the place back";
    Answering answering(*later);
    first.reset();
    EXPECT_TRUE(ask_to_present(folder(), 5s, runtime())) << "the first one's end left the later one's socket";
    EXPECT_EQ(answering.presented(), 1);
    later.reset();
    fs::remove_all(folder());
    fs::remove_all(dir_ / "moved");
  }
}

TEST_F(SingleInstanceTest, MissingFoldersAreMadePrivateAndExistingOnesKeepTheirMode) {
  // A new account: not even its data home exists yet.
  const mode_t umask = ::umask(022);
  fs::permissions(dir_, fs::perms{0755});
  const fs::path home = dir_ / "new-account";
  const fs::path folder = home / ".local" / "share" / "velmora-2024";
  auto instance = SingleInstance::acquire(folder, runtime());
  ASSERT_NE(instance, nullptr);
  EXPECT_GE(instance->listen_fd(), 0);
  for (const fs::path& made : {home, home / ".local", home / ".local" / "share", folder}) {
    EXPECT_EQ(mode_of(made), 0700u) << made;
  }
  EXPECT_EQ(mode_of(dir_), 0755u) << "a folder that was there is left as it was";
  instance.reset();
  fs::permissions(folder, fs::perms{0750});
  EXPECT_NE(SingleInstance::acquire(folder, runtime()), nullptr);
  EXPECT_EQ(mode_of(folder), 0750u);
  ::umask(umask);
}

}  // namespace
}  // namespace quorvane::shell
