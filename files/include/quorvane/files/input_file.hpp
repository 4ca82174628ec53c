#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvane::files {

// Why a file was not read; what() is the reason alone ("not a regular file",
// the system's text for an errno), for the caller to put beside the path.
class ReadError : public std::runtime_error {
 public:
  ReadError(const std::string& reason, int error) : std::runtime_error(reason), error_(error) {}
  // The errno value, or 0 for a refusal of our own.
  int error() const noexcept { return error_; }

 private:
  int error_;
};

// Whether a path or URL holds U+0000, which the system would cut it at.
constexpr bool holds_nul(std::string_view text) noexcept {
  return text.find('\0') != std::string_view::npos;
}

// An open regular file, read from its start.
class InputFile {
 public:
  // Refuses a path holding NUL, anything but a regular file, and never waits
  // for a writer (FIFO) or a device. Throws ReadError.
  explicit InputFile(const std::string& path);
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&&) = delete;
  InputFile(const InputFile&) = delete;
  ~InputFile();

  int fd() const noexcept { return fd_; }
  // The size when opened.
  std::uint64_t size() const noexcept { return size_; }
  // Hands the descriptor over; the caller closes it.
  int release() noexcept;

 private:
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// The whole of a regular file of at most `limit` bytes; a larger one, or one
// that grows past `limit` while read, is refused. Throws ReadError.
std::string read_regular_file(const std::string& path, std::size_t limit);

// Reads up to `size` bytes at `offset` of `fd` into `into`, going on after short reads and
// interruptions; answers how many it read, fewer only where the file ends. Throws ReadError.
std::size_t read_at(int fd, void* into, std::size_t size, std::uint64_t offset);

// Key files, machine-id and the like are small.
inline constexpr std::size_t small_file_limit = 1024 * 1024;

// Files the page or the store read whole: far beyond any real store or backup,
// short of what would exhaust the memory of the window's process.
inline constexpr std::size_t whole_file_limit = std::size_t{1} << 30;

}  // namespace quorvane::files
