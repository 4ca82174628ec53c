#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace quorvane::shell {

// Runs the shell's work away from the window thread. Jobs posted under one key run
// one at a time, in the order they were posted; jobs under other keys, and jobs
// without a key, run beside them. A job may block for ever (a call stuck in the
// kernel on a stopped network share or FUSE folder): it holds back only the later
// jobs of its own key, which wait in their queue rather than on a thread, and the
// pool starts another thread whenever none is free.
class OrderedExecutor {
 public:
  struct Task {
    virtual ~Task() = default;
    virtual void run() = 0;
  };

  OrderedExecutor();
  // Jobs still waiting or running go on; they keep what they use alive.
  ~OrderedExecutor();
  OrderedExecutor(const OrderedExecutor&) = delete;
  OrderedExecutor& operator=(const OrderedExecutor&) = delete;

  // Any callable, also one that can only be moved. A job should not throw; one that
  // does is ended there, and the later jobs of its key still run.
  template <class Job>
  void post(std::string key, Job job) {
    post_task(std::move(key), std::make_unique<Holder<Job>>(std::move(job)));
  }
  template <class Job>
  void post(Job job) {
    post_task(std::make_unique<Holder<Job>>(std::move(job)));
  }

  // Keys with a job running or waiting; a key whose jobs have all run is dropped.
  std::size_t keys_in_use() const;

  struct Queues;  // the keys and their waiting jobs

 private:
  template <class Job>
  struct Holder final : Task {
    explicit Holder(Job j) : job(std::move(j)) {}
    void run() override { job(); }
    Job job;
  };
  void post_task(std::string key, std::unique_ptr<Task> task);
  void post_task(std::unique_ptr<Task> task);

  std::shared_ptr<Queues> queues_;
};

// The key that orders the page's calls on one file: the path as the page gave it,
// made absolute and lexically normal. It never touches the file system, which may
// itself be what blocks; two spellings of one file through a link get two keys.
std::string path_order_key(std::string_view path);

}  // namespace quorvane::shell
