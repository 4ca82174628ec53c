#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace quorvane::files {

// Where a write to `path` lands: a symbolic link at the last component is
// followed, through chains and relative links, also when its target does not
// exist yet, as opening the path for writing would. Throws std::system_error
// (ELOOP) for a loop of links.
std::filesystem::path write_target(const std::filesystem::path& path);

struct DurableWriteOptions {
  // Mode of a new file, less the umask; a replaced file keeps its own mode.
  unsigned new_file_mode = 0666;
  // The temporary file is the target's name, this mark and the process number
  // ("<name>.tmp-<pid>" for ".tmp-"; a file of that name is replaced); empty: a
  // fresh name ".<name>.<pid>.<count>.<random>.tmp".
  std::string temp_mark;
  // Whether the file and its folder are flushed to the device; a file that can be made again
  // (a cache) needs only the rename.
  bool flush = true;
  // Whether whatever stands at the name (a link, a FIFO, a device; not a folder) is replaced by
  // the file, rather than written through: for a file that is ours alone.
  bool replace_name = false;
};

// Removes what writes to `path` with these options left behind when their
// process was killed between creating and renaming the temporary file: names of
// the writer's own pattern for this target whose process is gone, and only
// regular files among them (never a link, a folder or a live process's file).
// A tidy-up: failures are ignored. Every durable write does it first.
void remove_stale_temporaries(const std::filesystem::path& path, const DurableWriteOptions& options = {});

// Writes a whole file so that `path` holds either what it held before or all
// that `write` wrote, also after a crash or a power loss: `write` fills a
// temporary file beside the target (see write_target), which is flushed to the
// device and renamed over the target; then the folder is flushed, so the rename
// lasts too. Answers the target. Throws std::system_error for a failure of the
// system; an exception of `write` passes through. Either way the temporary file
// is gone and an earlier file is untouched.
std::filesystem::path write_file_durably(const std::filesystem::path& path,
                                         const std::function<void(int fd)>& write,
                                         const DurableWriteOptions& options = {});

// The same write in two steps, for a writer that starts before it knows it will finish: the
// temporary file is made at once; commit() flushes it, renames it over the target and flushes the
// folder, and answers the target. Dropped uncommitted, it removes the temporary file and the
// target stays as it was. Throws std::system_error.
class DurableFile {
 public:
  explicit DurableFile(const std::filesystem::path& path, const DurableWriteOptions& options = {});
  ~DurableFile();
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;

  int fd() const noexcept { return fd_; }
  std::filesystem::path commit();

 private:
  void drop() noexcept;  // closes and removes the temporary file
  std::filesystem::path target_, folder_, temp_;
  int fd_ = -1;
  bool flush_;
};

// Writes all of `bytes`, going on after short writes and interruptions.
// Throws std::system_error.
void write_all(int fd, std::span<const std::uint8_t> bytes);
void write_all(int fd, std::string_view text);

}  // namespace quorvane::files
