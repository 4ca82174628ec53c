#include "upload_counters.hpp"

#include <atomic>

#include "quorvane/resume/upload.hpp"

namespace quorvane::resume {
namespace {

std::atomic<std::uint64_t> upload_progress{0};
std::atomic<std::uint64_t> upload_total{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

}  // namespace

void start_upload_counters(std::uint64_t total) {
  upload_progress.store(0, std::memory_order_relaxed);
  upload_total.store(total, std::memory_order_relaxed);
}

void record_upload_progress(std::uint64_t /*chunk_length*/, std::uint64_t running_total) {
  upload_progress.store(running_total, std::memory_order_relaxed);
}

UploadCounters read_upload_counters() {
  const auto progress = upload_progress.load(std::memory_order_relaxed);
  const auto total = upload_total.load(std::memory_order_relaxed);
  return {progress, total};
}

Json query_upload_progress() {
  const auto counters = read_upload_counters();
  Json answer = Json::object();
  answer["progress"] = counters.progress;
  answer["total"] = counters.total;
  return answer;
}

}  // namespace quorvane::resume
