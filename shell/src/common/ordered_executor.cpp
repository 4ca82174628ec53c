#include "common/ordered_executor.hpp"

#include <glib.h>

#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>

namespace quorvane::shell {

struct OrderedExecutor::Queues {
  mutable std::mutex mutex;
  // A key is here while one of its jobs runs; the jobs behind it wait in its queue.
  std::unordered_map<std::string, std::deque<std::unique_ptr<Task>>> waiting;
};

namespace {

using Task = OrderedExecutor::Task;

void run_task(gpointer data, gpointer) {
  std::unique_ptr<Task> task(static_cast<Task*>(data));
  try {
    task->run();
  } catch (...) {
    // Nobody to tell on this thread; the job answers for itself.
  }
}

// The one pool under every executor. No cap on its threads: a job stuck in the
// kernel keeps its thread for good, and a fixed number would run dry after that many
// stuck calls. Shared (not exclusive), so GLib ends idle threads: all but two at
// once, those two after 15 s. Never freed: a job still stuck at exit is abandoned.
GThreadPool* pool() {
  static GThreadPool* const shared = g_thread_pool_new(run_task, nullptr, -1, FALSE, nullptr);
  return shared;
}

void start(std::unique_ptr<Task> task) {
  // Unbounded and shared: the task is queued whatever the answer, and runs on the
  // next thread free should none be started.
  g_thread_pool_push(pool(), task.release(), nullptr);
}

// Runs the jobs of one key one after another, then drops the key.
struct KeyRun final : Task {
  KeyRun(std::shared_ptr<OrderedExecutor::Queues> q, std::string k, std::unique_ptr<Task> first)
      : queues(std::move(q)), key(std::move(k)), next(std::move(first)) {}

  void run() override {
    for (;;) {
      try {
        next->run();
      } catch (...) {
        // Ended there; the key's later jobs still run.
      }
      next.reset();
      std::lock_guard lock(queues->mutex);
      auto it = queues->waiting.find(key);  // there: only this run drops its key
      if (it == queues->waiting.end()) return;
      if (it->second.empty()) {
        queues->waiting.erase(it);
        return;
      }
      next = std::move(it->second.front());
      it->second.pop_front();
    }
  }

  std::shared_ptr<OrderedExecutor::Queues> queues;
  std::string key;
  std::unique_ptr<Task> next;
};

}  // namespace

OrderedExecutor::OrderedExecutor() : queues_(std::make_shared<Queues>()) {}

OrderedExecutor::~OrderedExecutor() = default;

void OrderedExecutor::post_task(std::string key, std::unique_ptr<Task> task) {
  {
    std::lock_guard lock(queues_->mutex);
    auto [it, fresh] = queues_->waiting.try_emplace(key);
    if (!fresh) {
      it->second.push_back(std::move(task));
      return;
    }
  }
  start(std::make_unique<KeyRun>(queues_, std::move(key), std::move(task)));
}

void OrderedExecutor::post_task(std::unique_ptr<Task> task) { start(std::move(task)); }

std::size_t OrderedExecutor::keys_in_use() const {
  std::lock_guard lock(queues_->mutex);
  return queues_->waiting.size();
}

std::string path_order_key(std::string_view text) {
  std::filesystem::path path{std::string(text)};
  if (!path.is_absolute()) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);  // the working folder's name only
    if (!ec) path = std::move(absolute);
  }
  path = path.lexically_normal();
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();  // "/a/b/" is "/a/b"
  return path.string();
}

}  // namespace quorvane::shell
