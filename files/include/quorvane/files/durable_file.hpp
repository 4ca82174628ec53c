#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "quorvane/files/unique_fd.hpp"

namespace quorvane::files {

// Where a write to `path` lands: a symbolic link at the last component is
// followed, through chains and relative links, also when its target does not
// exist yet, as opening the path for writing would. Throws std::system_error
// (ELOOP) for a loop of links.
std::filesystem::path write_target(const std::filesystem::path& path);

struct DurableWriteOptions {
  // Mode of a new file, less the umask; a replaced file keeps its own mode.
  unsigned new_file_mode = 0666;
  // Whether the file and its folder are flushed to the device; a file that can be made again
  // (a cache) needs only the rename.
  bool flush = true;
  // Whether whatever stands at the name (a link, a FIFO, a device; not a folder) is replaced by
  // the file, rather than written through: for a file that is ours alone.
  bool replace_name = false;
  // Whether a file that a rename cannot replace as it is (its folder is closed to us, it has
  // other names, its owner or group cannot be kept) is written in place instead: truncated,
  // written and flushed, so that a crash on the way can leave it short. False: such a file is
  // replaced all the same, taking our owner and leaving its other names the old bytes.
  bool in_place_when_needed = true;
};

// Removes what writers killed between creating and renaming a temporary file left in the folder
// that writes to `path` go to: temporaries of this writer's own naming whose lock no process
// holds, and those of earlier builds (".<name>.<pid>.<count>.<16 hex>.tmp", and, with a
// `legacy_mark`, "<the target's name><legacy_mark><pid>") whose process is gone. Only regular
// files of ours with one name. A tidy-up that never waits: failures are ignored, and what cannot
// be removed stays. Every durable write does it first.
void remove_stale_temporaries(const std::filesystem::path& path, std::string_view legacy_mark = {});

// Writes a whole file so that `path` holds either what it held before or all
// that `write` wrote, also after a crash or a power loss: `write` fills a
// temporary file beside the target (see write_target), which is flushed to the
// device and renamed over the target; then the folder is flushed, so the rename
// lasts too. A file that cannot be replaced so is written in place (see
// in_place_when_needed). Answers the target. Throws std::system_error for a
// failure of the system; an exception of `write` passes through. Either way the
// temporary file is gone and an earlier file is untouched (unless written in place).
std::filesystem::path write_file_durably(const std::filesystem::path& path,
                                         const std::function<void(int fd)>& write,
                                         const DurableWriteOptions& options = {});

// The same write in two steps, for a writer that starts before it knows it will finish: the
// temporary file is made at once; commit() flushes it, renames it over the target and flushes the
// folder, and answers the target. Dropped uncommitted, it removes the temporary file and the
// target stays as it was (written in place, the target keeps what it was given). Throws
// std::system_error.
class DurableFile {
 public:
  explicit DurableFile(const std::filesystem::path& path, const DurableWriteOptions& options = {});
  ~DurableFile();
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;

  int fd() const noexcept { return fd_; }
  // The target itself is being written: what it was given cannot be taken back.
  bool in_place() const noexcept { return temp_.empty() && fd_ >= 0; }
  std::filesystem::path commit();

 private:
  void open_in_place();
  void drop() noexcept;  // removes the temporary file and closes it
  std::filesystem::path target_;
  std::string name_, temp_;  // the target's and the temporary's names in the folder
  UniqueFd folder_{-1};      // the folder written into, also if it is moved meanwhile
  int fd_ = -1;
  bool flush_;
};

// How long a write into a pipe or device that takes nothing may wait before it fails with
// ETIMEDOUT: a reader that stopped reading must not hold the writer for ever.
inline constexpr std::chrono::milliseconds kWriteIdleLimit{5000};

// Writes all of `bytes`, going on after short writes and interruptions. On a descriptor that
// would block, waits for room, failing with ETIMEDOUT once `idle_limit` passes without a byte
// taken. Throws std::system_error.
void write_all(int fd, std::span<const std::uint8_t> bytes, std::chrono::milliseconds idle_limit = kWriteIdleLimit);
void write_all(int fd, std::string_view text, std::chrono::milliseconds idle_limit = kWriteIdleLimit);

}  // namespace quorvane::files
