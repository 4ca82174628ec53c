#include "quorvane/pdf/stream_bytes.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "quorvane/pdf/file_output.hpp"

namespace quorvane::pdf {
namespace {

// Pieces read through one small buffer stay in the cache of the processor.
constexpr std::size_t kPiece = 64 * 1024;

[[noreturn]] void fail(int error) { throw FileError(std::string("Error: ") + std::strerror(error)); }

}  // namespace

struct StreamBytes::File {
  int fd;
  std::uint64_t offset;
  explicit File(int f, std::uint64_t o) : fd(f), offset(o) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { ::close(fd); }
};

StreamBytes StreamBytes::in_file(int fd, std::uint64_t offset, std::size_t size) {
  StreamBytes s;
  s.file_ = std::make_shared<const File>(fd, offset);
  s.size_ = size;
  return s;
}

void StreamBytes::read(const ByteSink& sink) const { read_from(0, sink); }

void StreamBytes::read_from(std::uint64_t done, const ByteSink& sink) const {
  if (!file_) {
    if (done < size_) sink(memory_ + done, size_ - done);
    return;
  }
  std::uint8_t piece[kPiece];
  while (done < size_) {
    const ssize_t n = ::pread(file_->fd, piece, std::min<std::uint64_t>(kPiece, size_ - done),
                              static_cast<off_t>(file_->offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(errno);
    if (n == 0) throw FileError("Error: the font's stored stream ended early");
    sink(piece, static_cast<std::size_t>(n));
    done += static_cast<std::uint64_t>(n);
  }
}

void StreamBytes::write_to(std::FILE* out) const {
  const auto put_out = [out](const std::uint8_t* bytes, std::size_t size) {
    if (std::fwrite(bytes, 1, size, out) != size) fail(errno != 0 ? errno : EIO);
  };
  std::uint64_t done = 0;
  if (file_) {
    if (std::fflush(out) != 0) fail(errno != 0 ? errno : EIO);
    const int out_fd = ::fileno(out);
    while (done < size_) {
      loff_t from = static_cast<loff_t>(file_->offset + done);
      const ssize_t n = ::copy_file_range(file_->fd, &from, out_fd, nullptr, size_ - done, 0);
      if (n > 0) {
        done += static_cast<std::uint64_t>(n);
        continue;
      }
      if (n == 0) throw FileError("Error: the font's stored stream ended early");
      if (errno == EINTR) continue;
      // Files the kernel cannot copy between (another file system, a pipe or device): the
      // rest goes through this process.
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF) break;
      fail(errno);
    }
  }
  read_from(done, put_out);
}

}  // namespace quorvane::pdf
