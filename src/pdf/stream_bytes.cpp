#include "quorvane/pdf/stream_bytes.hpp"

#include <libdeflate.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "quorvane/files/input_file.hpp"
#include "quorvane/pdf/read_buffer.hpp"

namespace quorvane::pdf {
namespace {

// Pieces read through one small buffer stay in the cache of the processor.
constexpr std::size_t kPiece = 64 * 1024;

[[noreturn]] void fail(int error) { throw FileError(std::string("Error: ") + std::strerror(error)); }

}  // namespace

struct StreamBytes::File {
  int fd;
  std::uint64_t offset;
  std::uint32_t crc;
  std::atomic<bool> checked{false};
  std::atomic<unsigned> uses{0};
  std::once_flag keeping;
  std::unique_ptr<const ReadBuffer> kept;  // the bytes, from their second use on
  File(int f, std::uint64_t o, std::uint32_t c) : fd(f), offset(o), crc(c) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { ::close(fd); }
};

StreamBytes StreamBytes::in_file(int fd, std::uint64_t offset, std::size_t size, std::uint32_t crc) {
  StreamBytes s;
  s.file_ = std::make_shared<File>(fd, offset, crc);
  s.size_ = size;
  return s;
}

void StreamBytes::check() const {
  if (!file_ || file_->checked.load(std::memory_order_acquire)) return;
  std::uint32_t crc = 0;
  read_from(0, [&crc](const std::uint8_t* piece, std::size_t size) {
    crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, piece, size));
  });
  if (crc != file_->crc) throw StreamDamaged();
  file_->checked.store(true, std::memory_order_release);
}

const std::uint8_t* StreamBytes::kept_bytes() const {
  std::call_once(file_->keeping, [this] {
    auto kept = std::make_unique<ReadBuffer>(size_);
    read_range(0, kept->data(), size_);
    // Checked again: the file could have been changed in place since.
    if (libdeflate_crc32(0, kept->data(), size_) != file_->crc) throw StreamDamaged();
    file_->kept = std::move(kept);
  });
  return file_->kept->data();
}

void StreamBytes::read_range(std::uint64_t from, std::uint8_t* into, std::size_t size) const {
  std::size_t n = 0;
  try {
    n = files::read_at(file_->fd, into, size, file_->offset + from);
  } catch (const files::ReadError& e) {
    fail(e.error() != 0 ? e.error() : EIO);
  }
  if (n != size) throw FileError("Error: the font's stored stream ended early");
}

void StreamBytes::read(const ByteSink& sink) const {
  check();
  read_from(0, sink);
}

void StreamBytes::read_from(std::uint64_t done, const ByteSink& sink) const {
  if (!file_) {
    if (done < size_) sink(memory_ + done, size_ - done);
    return;
  }
  const auto piece = std::make_unique_for_overwrite<std::uint8_t[]>(kPiece);
  while (done < size_) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size_ - done));
    read_range(done, piece.get(), n);
    sink(piece.get(), n);
    done += n;
  }
}

void StreamBytes::write_to(std::FILE* out) const {
  const auto put_out = [out](const std::uint8_t* bytes, std::size_t size) {
    if (std::fwrite(bytes, 1, size, out) != size) fail(errno != 0 ? errno : EIO);
  };
  if (!file_) return read_from(0, put_out);
  // Used again in this process: kept in memory from now on, which a file takes faster than a
  // copy from the other file.
  if (file_->uses.fetch_add(1) > 0 && file_->checked.load(std::memory_order_acquire))
    return put_out(kept_bytes(), size_);
  if (std::fflush(out) != 0) fail(errno != 0 ? errno : EIO);
  // The first use checks the stored bytes while the kernel copies them. (A future of std::async
  // waits for its task when it goes, also when the copy throws.)
  std::future<void> checking;
  if (!file_->checked.load(std::memory_order_acquire)) checking = std::async(std::launch::async, [this] { check(); });
  std::uint64_t done = 0;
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
    // Files the kernel cannot copy between (another file system, a pipe or device): the rest
    // goes through this process, once the check has passed.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF) break;
    fail(errno);
  }
  if (checking.valid()) checking.get();
  read_from(done, put_out);
}

}  // namespace quorvane::pdf
