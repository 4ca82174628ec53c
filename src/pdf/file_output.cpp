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

// Runs `write` on an open descriptor; closes it. Answers errno, 0 on success, or throws FileError
// for a failure reported by `write` itself.
void write_through(int fd, const std::function<void(std::FILE*)>& write) {
  std::FILE* fp = ::fdopen(fd, "wb");
  if (!fp) {
    const int err = errno;
    ::close(fd);
    fail_errno(err);
  }
  std::setvbuf(fp, nullptr, _IOFBF, kWriteBuffer);
  try {
    write(fp);
  } catch (const FileError&) {
    std::fclose(fp);
    throw;
  } catch (const std::exception& e) {
    std::fclose(fp);
    throw FileError(std::string("Error: ") + e.what());
  }
  if (std::fflush(fp) != 0 || std::ferror(fp)) {
    const int err = errno != 0 ? errno : EIO;
    std::fclose(fp);
    fail_errno(err);
  }
  if (std::fclose(fp) != 0) fail_errno(errno);
}

}  // namespace

std::string write_file_replacing(const std::string& filename, const std::function<void(std::FILE*)>& write) {
  if (filename.empty()) fail_errno(ENOENT);
  struct stat st {};
  if (::stat(filename.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) fail_errno(EISDIR);
    if (!S_ISREG(st.st_mode)) {
      // A device or pipe: write in place; it is not ours to remove or replace.
      const int fd = ::open(filename.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
      if (fd < 0) fail_errno(errno);
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      write_through(fd, write);
      return canonical(filename);
    }
  }
  std::filesystem::path written;
  try {
    written = files::write_file_durably(filename, [&](int fd) {
      // The stream closes its own descriptor; the writer still flushes this one.
      const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (own < 0) fail_errno(errno);
      write_through(own, write);
    });
  } catch (const std::system_error& e) {
    fail_errno(e.code().value());
  }
  return canonical(written.string());
}

}  // namespace quorvane::pdf
