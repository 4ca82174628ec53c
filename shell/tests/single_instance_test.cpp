#include "common/single_instance.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "temp_folder_test.hpp"

namespace quorvane::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SingleInstanceTest : public files::testing::TempFolderTest {
 protected:
  fs::path folder() const { return dir_ / "velmora-2024"; }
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

TEST_F(SingleInstanceTest, OneHolderPerFolderUntilItIsGone) {
  auto first = SingleInstance::acquire(folder());
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->locked());
  EXPECT_GE(first->listen_fd(), 0);
  EXPECT_TRUE(fs::is_regular_file(folder() / "instance.lock"));
  EXPECT_TRUE(fs::is_socket(folder() / "instance.sock"));
  EXPECT_EQ(SingleInstance::acquire(folder()), nullptr);
  EXPECT_EQ(SingleInstance::acquire(folder().string() + "/"), nullptr) << "the same folder, spelt otherwise";
  // Another folder is another program's.
  auto other = SingleInstance::acquire(dir_ / "other");
  EXPECT_NE(other, nullptr);
  first.reset();
  EXPECT_FALSE(fs::exists(folder() / "instance.sock"));
  EXPECT_NE(SingleInstance::acquire(folder()), nullptr);
}

TEST_F(SingleInstanceTest, AKilledHolderLeavesNoLockBehind) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    auto instance = SingleInstance::acquire(folder());
    const char held = instance ? '1' : '0';
    (void)!::write(ready[1], &held, 1);
    ::pause();
    ::_exit(0);
  }
  char held = 0;
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, '1');
  EXPECT_EQ(SingleInstance::acquire(folder()), nullptr) << "held by another process";
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  // Its socket file is still there; the next holder replaces it.
  EXPECT_TRUE(fs::exists(folder() / "instance.sock"));
  auto next = SingleInstance::acquire(folder());
  ASSERT_NE(next, nullptr);
  Answering answering(*next);
  EXPECT_TRUE(ask_to_present(folder(), 5s));
  ::close(ready[0]);
  ::close(ready[1]);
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

TEST_F(SingleInstanceTest, WithoutASocketTheLockStillHolds) {
  // Longer than a socket address can be.
  const fs::path deep = dir_ / std::string(120, 'd');
  auto instance = SingleInstance::acquire(deep);
  ASSERT_NE(instance, nullptr);
  EXPECT_TRUE(instance->locked());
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

}  // namespace
}  // namespace quorvane::shell
