#pragma once
#include <glib.h>

#include <memory>
#include <utility>

namespace quorvane::shell {

// Runs jobs one at a time on a thread of its own, in the order they were pushed, with the
// window free meanwhile. The thread lives as long as the program: the pool is never freed,
// so a job still queued at the end is dropped with the process rather than waited for.
class SerialWorker {
 public:
  SerialWorker() : pool_(g_thread_pool_new(run_job, nullptr, 1, FALSE, nullptr)) {}
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Any callable, also one that can only be moved.
  template <class Job>
  void push(Job job) {
    g_thread_pool_push(pool_, new Holder<Job>(std::move(job)), nullptr);
  }

 private:
  struct Task {
    virtual ~Task() = default;
    virtual void run() = 0;
  };
  template <class Job>
  struct Holder final : Task {
    explicit Holder(Job j) : job(std::move(j)) {}
    void run() override { job(); }
    Job job;
  };
  static void run_job(gpointer data, gpointer) { std::unique_ptr<Task>(static_cast<Task*>(data))->run(); }

  GThreadPool* pool_;
};

}  // namespace quorvane::shell
