#include "quorvane/pdf/file_output.hpp"

#include "quorvane/files/durable_file.hpp"
#include "quorvane/text/utf8.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace quorvane::pdf {
namespace {

constexpr std::size_t kWriteBuffer = 8192;

[[noreturn]] void fail_errno(int err) { throw FileError(std::string("Error: ") + std::strerror(err)); }

std::string canonical(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) fail_errno(errno);
  std::string out(resolved);
  std::free(resolved);
  if (!text::is_valid_utf8(out)) throw FileError("path contains invalid UTF-8 characters");
  return out;
}

// A buffered stream on a descriptor of its own; closes `fd` when that fails.
std::FILE* stream_on(int fd) {
  std::FILE* fp = ::fdopen(fd, "wb");
  if (!fp) {
    const int err = errno;
    ::close(fd);
    fail_errno(err);
  }
  std::setvbuf(fp, nullptr, _IOFBF, kWriteBuffer);
  return fp;
}

// Whether `filename` names something other than a regular file: written in place. Throws
// FileError for a folder.
bool written_in_place(const std::string& filename) {
  if (filename.empty()) fail_errno(ENOENT);
  struct stat st {};
  if (::stat(filename.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) fail_errno(EISDIR);
  return !S_ISREG(st.st_mode);
}

}  // namespace

OutputFile::OutputFile(const std::string& filename) : OutputFile(filename, written_in_place(filename)) {}

std::unique_ptr<OutputFile> OutputFile::replacing_only(const std::string& filename) {
  if (written_in_place(filename)) return nullptr;
  return std::unique_ptr<OutputFile>(new OutputFile(filename, false));
}

OutputFile::OutputFile(const std::string& filename, bool in_place) : filename_(filename) {
  if (in_place) {
    // A device or pipe: written in place; it is not ours to remove or replace.
    const int fd = ::open(filename.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) fail_errno(errno);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    stream_ = stream_on(fd);
    return;
  }
  try {
    durable_ = std::make_unique<files::DurableFile>(filename);
  } catch (const std::system_error& e) {
    fail_errno(e.code().value());
  }
  // The stream closes its own descriptor; the durable file flushes and closes the other.
  const int own = ::fcntl(durable_->fd(), F_DUPFD_CLOEXEC, 0);
  if (own < 0) fail_errno(errno);
  stream_ = stream_on(own);
}

OutputFile::~OutputFile() {
  if (stream_) std::fclose(stream_);
}

std::string OutputFile::commit() {
  std::FILE* fp = std::exchange(stream_, nullptr);
  if (std::fflush(fp) != 0 || std::ferror(fp)) {
    const int err = errno != 0 ? errno : EIO;
    std::fclose(fp);
    fail_errno(err);
  }
  if (std::fclose(fp) != 0) fail_errno(errno);
  if (!durable_) return canonical(filename_);
  std::filesystem::path written;
  try {
    written = durable_->commit();
  } catch (const std::system_error& e) {
    fail_errno(e.code().value());
  }
  return canonical(written.string());
}

std::string write_file_replacing(const std::string& filename, const std::function<void(std::FILE*)>& write) {
  OutputFile out(filename);
  try {
    write(out.stream());
  } catch (const FileError&) {
    throw;
  } catch (const std::exception& e) {
    throw FileError(std::string("Error: ") + e.what());
  }
  return out.commit();
}

}  // namespace quorvane::pdf
