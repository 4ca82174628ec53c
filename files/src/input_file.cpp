/*
 * Opens a path read-only and keeps it only if it is a regular file, holding the descriptor and the
 * size seen at open. read_regular_file builds on InputFile to read a whole file under a byte
 * limit, even if the file grows or shrinks while being read. read_at fills a buffer from a given
 * offset. Every failure is thrown as ReadError, which carries the errno value, or 0 when the
 * failure has no errno.
 */
#include "quorvane/files/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace quorvane::files {
namespace {

// The message comes from the system category and the errno value is kept in the exception.
[[noreturn]] void fail(int error) { throw ReadError(std::system_category().message(error), error); }

}  // namespace

InputFile::InputFile(const std::string& path) {
  if (holds_nul(path)) throw ReadError("the path holds a NUL character", 0);
  // O_NONBLOCK: opening a FIFO without a writer, or a device, must not wait.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) fail(errno);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    // errno is saved first because close could overwrite it.
    const int error = errno;
    ::close(fd_);
    fail(error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd_);
    throw ReadError(S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file", 0);
  }
  // A regular file never blocks; plain reads from here on.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  // This is the size at open time; read_regular_file does not rely on it staying true.
  size_ = static_cast<std::uint64_t>(st.st_size);
}

// The moved-from object is left with -1, so its destructor closes nothing.
InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

// After this the caller owns the descriptor, and the destructor skips it.
int InputFile::release() noexcept { return std::exchange(fd_, -1); }

std::string read_regular_file(const std::string& path, std::size_t limit) {
  InputFile file(path);
  const auto too_large = [limit] {
    return ReadError("larger than " + std::to_string(limit) + " bytes", 0);
  };
  if (file.size() > limit) throw too_large();
  std::string data;
  // Example: a 10-byte file gets an 11-byte buffer, so if 11 bytes arrive the file has grown and
  // the loop enlarges the buffer.
  data.resize(static_cast<std::size_t>(file.size()) + 1);  // one more: notices growth
  std::size_t filled = 0;
  for (;;) {
    if (filled == data.size()) {
      if (data.size() > limit) throw too_large();
      // The buffer doubles but never past limit + 1. With limit 100: 11, 22, 44, 88, then 101.
      // Filling all 101 bytes trips the check above on the next pass.
      data.resize(std::min(data.size() * 2, limit + 1));
    }
    const ssize_t n = ::read(file.fd(), data.data() + filled, data.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  if (filled > limit) throw too_large();
  data.resize(filled);
  return data;
}

std::size_t read_at(int fd, void* into, std::size_t size, std::uint64_t offset) {
  auto* out = static_cast<char*>(into);
  std::size_t done = 0;
  while (done < size) {
    // pread leaves the descriptor's file position unchanged.
    const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    // At end of file it returns fewer than size bytes, and the caller sees how many arrived.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace quorvane::files
