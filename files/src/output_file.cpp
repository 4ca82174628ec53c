#include "quorvane/files/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "quorvane/files/durable_file.hpp"

namespace quorvane::files {
namespace {

[[noreturn]] void fail(int error, const std::filesystem::path& path) {
  throw std::system_error(error, std::generic_category(), path.string());
}

// Whether `path` names something other than a regular file, which is then written in place.
bool written_in_place(const std::filesystem::path& path) {
  if (path.empty()) fail(ENOENT, path);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) fail(EISDIR, path);
  return !S_ISREG(st.st_mode);
}

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& path, std::size_t buffer_size, std::chrono::milliseconds idle_limit)
    : path_(path), capacity_(buffer_size), idle_limit_(idle_limit) {
  if (written_in_place(path)) {
    // O_NONBLOCK, kept: a FIFO without a reader fails at once rather than waiting for one, and
    // one whose reader stops reading fails once idle_limit passes (write_all).
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) fail(errno, path);
  } else {
    durable_ = std::make_unique<DurableFile>(path);
    fd_ = durable_->fd();
  }
  buffer_.reserve(capacity_);
}

OutputFile::~OutputFile() {
  if (!durable_ && fd_ >= 0) ::close(fd_);
}

bool OutputFile::in_place() const { return !durable_ || durable_->in_place(); }

void OutputFile::flush() {
  write_all(fd_, buffer_, idle_limit_);
  buffer_.clear();
}

void OutputFile::write(std::span<const std::uint8_t> bytes) {
  if (buffer_.size() + bytes.size() <= capacity_) {
    buffer_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return;
  }
  flush();
  if (bytes.size() >= capacity_) {
    write_all(fd_, bytes, idle_limit_);
  } else {
    buffer_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
}

void OutputFile::start_writeback() {
  flush();
  if (durable_) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

std::filesystem::path OutputFile::commit() {
  flush();
  if (durable_) return durable_->commit();
  if (::close(std::exchange(fd_, -1)) != 0) fail(errno, path_);
  return path_;
}

}  // namespace quorvane::files
