#pragma once
#include <cstdint>

namespace quorvane::resume {

// One pair for the whole process; relaxed atomics, no lock. A reader may see a
// new total beside an old progress just as an upload starts.
void start_upload_counters(std::uint64_t total);
void record_upload_progress(std::uint64_t chunk_length, std::uint64_t running_total);

struct UploadCounters {
  std::uint64_t progress;
  std::uint64_t total;
};
UploadCounters read_upload_counters();

}  // namespace quorvane::resume
