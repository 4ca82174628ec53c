#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "quorvane/files/durable_file.hpp"

namespace quorvane::files {

// A file written through a buffer of our own. A regular file (or none yet) is written as
// DurableFile writes it (a link at the name is followed), so that dropped uncommitted it leaves
// the earlier file as it was and nothing beside it; a device or pipe is written in place and
// never removed or replaced, and fails with ETIMEDOUT when it takes nothing for `idle_limit`.
// Throws std::system_error.
class OutputFile {
 public:
  explicit OutputFile(const std::filesystem::path& path, std::size_t buffer_size = 8192,
                      std::chrono::milliseconds idle_limit = kWriteIdleLimit);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Pieces larger than the buffer go to the file at once.
  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view text) { write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}); }
  // A device or pipe, or a file written in place: what it was given cannot be taken back.
  bool in_place() const;
  // Starts what was written so far on its way to the disk, without waiting for it.
  void start_writeback();
  // Writes out the buffer and puts the file in place; answers where it landed.
  std::filesystem::path commit();

 private:
  void flush();
  std::filesystem::path path_;
  std::unique_ptr<DurableFile> durable_;  // null when written in place
  int fd_ = -1;                           // the durable file's, or our own in place
  std::string buffer_;
  std::size_t capacity_;
  std::chrono::milliseconds idle_limit_;
};

}  // namespace quorvane::files
