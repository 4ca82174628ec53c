#include "common/ordered_executor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <latch>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace quorvane::shell {
namespace {

using namespace std::chrono_literals;

// Far beyond what a job that is free to run needs, even on a loaded machine.
constexpr auto kPatience = 60s;

// Jobs that stand for calls stuck in the kernel: each blocks until the test lets go.
class Stuck {
 public:
  ~Stuck() { release(); }
  // A job that says when it has begun, then blocks.
  auto job() {
    auto begun = std::make_shared<std::promise<void>>();
    begun_.push_back(begun->get_future());
    return [gate = gate_, begun] {
      begun->set_value();
      gate->wait();
    };
  }
  bool all_begun() {
    for (auto& b : begun_) {
      if (b.wait_for(kPatience) != std::future_status::ready) return false;
    }
    return true;
  }
  void release() {
    if (!released_.exchange(true)) gate_->count_down();
  }

 private:
  std::shared_ptr<std::latch> gate_ = std::make_shared<std::latch>(1);  // outlives the test
  std::atomic<bool> released_{false};
  std::vector<std::future<void>> begun_;
};

bool wait_until_no_keys(const OrderedExecutor& work) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (work.keys_in_use() != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(OrderedExecutor, JobsOfOneKeyRunOneAtATimeInTheOrderPosted) {
  OrderedExecutor work;
  const std::vector<std::string> keys{"/docs/round.json", "/docs/a.bin", "/docs/b.bin"};
  constexpr int kPerKey = 300;
  std::mutex m;
  std::map<std::string, std::vector<int>> seen;
  std::map<std::string, int> running;
  bool overlapped = false;
  std::latch done(static_cast<std::ptrdiff_t>(keys.size()) * kPerKey);
  for (int i = 0; i < kPerKey; ++i) {
    for (const auto& key : keys) {
      work.post(key, [&, key, i] {
        {
          std::lock_guard lock(m);
          overlapped |= ++running[key] > 1;
          seen[key].push_back(i);
        }
        std::this_thread::yield();
        {
          std::lock_guard lock(m);
          --running[key];
        }
        done.count_down();
      });
    }
  }
  done.wait();
  EXPECT_FALSE(overlapped);
  for (const auto& key : keys) {
    ASSERT_EQ(seen[key].size(), static_cast<std::size_t>(kPerKey)) << key;
    for (int i = 0; i < kPerKey; ++i) ASSERT_EQ(seen[key][i], i) << key;
  }
}

TEST(OrderedExecutor, StuckKeysHoldOnlyTheirOwnLaterJobs) {
  OrderedExecutor work;
  Stuck stuck;
  // More stuck calls than any pool sized to the machine has threads, and one without a key.
  const unsigned n = 4 * std::max(4u, std::thread::hardware_concurrency());
  for (unsigned k = 0; k < n; ++k) work.post("/mnt/share/" + std::to_string(k), stuck.job());
  work.post(stuck.job());
  ASSERT_TRUE(stuck.all_begun());

  // Behind a stuck call on its path: waits.
  std::promise<void> behind_ran;
  auto behind = behind_ran.get_future();
  work.post("/mnt/share/0", [&] { behind_ran.set_value(); });

  // Another path, and work without a key: answer while every stuck call still holds.
  std::promise<void> other_ran, loose_ran;
  work.post("/home/u/Documents", [&] { other_ran.set_value(); });
  work.post([&] { loose_ran.set_value(); });
  EXPECT_EQ(other_ran.get_future().wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(loose_ran.get_future().wait_for(kPatience), std::future_status::ready);

  EXPECT_EQ(behind.wait_for(0s), std::future_status::timeout) << "ran past the stuck call of its path";
  stuck.release();
  EXPECT_EQ(behind.wait_for(kPatience), std::future_status::ready);
  EXPECT_TRUE(wait_until_no_keys(work));
}

TEST(OrderedExecutor, AKeyWhoseJobsHaveRunIsDropped) {
  OrderedExecutor work;
  Stuck stuck;
  work.post("/mnt/share/held", stuck.job());
  ASSERT_TRUE(stuck.all_begun());
  constexpr int kKeys = 500;
  std::latch done(kKeys);
  for (int k = 0; k < kKeys; ++k) work.post("/docs/round-" + std::to_string(k) + ".bin", [&] { done.count_down(); });
  done.wait();
  // All but the held key go once their last job has run; the held one stays while it runs.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (work.keys_in_use() != 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(work.keys_in_use(), 1u);
  stuck.release();
  EXPECT_TRUE(wait_until_no_keys(work));

  // A dropped key orders again from scratch.
  std::vector<int> order;
  std::latch again(3);
  for (int i = 0; i < 3; ++i) work.post("/mnt/share/held", [&, i] { order.push_back(i); again.count_down(); });
  again.wait();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(OrderedExecutor, JobsGoOnAfterTheExecutorIsGone) {
  Stuck stuck;
  std::promise<void> behind_ran;
  {
    OrderedExecutor work;
    work.post("/mnt/share/x", stuck.job());
    work.post("/mnt/share/x", [&] { behind_ran.set_value(); });
    ASSERT_TRUE(stuck.all_begun());
  }
  stuck.release();
  EXPECT_EQ(behind_ran.get_future().wait_for(kPatience), std::future_status::ready);
}

TEST(OrderedExecutor, AJobThatThrowsDoesNotStopItsKey) {
  OrderedExecutor work;
  std::promise<void> after;
  work.post("/docs/a", [] { throw std::runtime_error("failed"); });
  work.post("/docs/a", [&] { after.set_value(); });
  EXPECT_EQ(after.get_future().wait_for(kPatience), std::future_status::ready);
}

TEST(PathOrderKey, AbsoluteAndLexicallyNormal) {
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    const char* path;
    std::string key;
  } cases[] = {
      {"/home/u/Documents/a.pdf", "/home/u/Documents/a.pdf"},
      {"/home/u/Documents/./a.pdf", "/home/u/Documents/a.pdf"},
      {"/home/u//Documents/a.pdf", "/home/u/Documents/a.pdf"},
      {"/home/u/Music/../Documents/a.pdf", "/home/u/Documents/a.pdf"},
      {"/no/such/folder/../a.pdf", "/no/such/a.pdf"},  // never looked up
      {"/home/u/Documents/", "/home/u/Documents"},
      {"/home/u/Documents", "/home/u/Documents"},
      {"/", "/"},
      {"config.json", cwd + "/config.json"},
      {"./a/../config.json", cwd + "/config.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_order_key(c.path), c.key) << c.path;
}

}  // namespace
}  // namespace quorvane::shell
