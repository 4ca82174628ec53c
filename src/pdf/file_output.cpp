#include "quorvane/pdf/file_output.hpp"

#include "quorvane/text/utf8.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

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

std::string unique_suffix() {
  static std::atomic<unsigned> counter{0};
  static thread_local std::mt19937_64 rng{std::random_device{}() ^
                                          static_cast<std::uint64_t>(
                                              std::chrono::steady_clock::now().time_since_epoch().count())};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d.%u.%016llx", static_cast<int>(::getpid()), counter++,
                static_cast<unsigned long long>(rng()));
  return buf;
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
  std::string target = filename;
  struct stat st {};
  bool exists = ::stat(filename.c_str(), &st) == 0;
  if (exists) {
    // Replace what a link points to, as writing through the link would.
    char* resolved = ::realpath(filename.c_str(), nullptr);
    if (resolved) {
      target = resolved;
      std::free(resolved);
    }
    if (S_ISDIR(st.st_mode)) fail_errno(EISDIR);
    if (!S_ISREG(st.st_mode)) {
      // A device or pipe: write in place; it is not ours to remove or replace.
      const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
      if (fd < 0) fail_errno(errno);
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      write_through(fd, write);
      return canonical(target);
    }
  }

  const auto slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const mode_t mode = exists ? (st.st_mode & 07777) : 0666;  // new files get the umask, as a plain create would

  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = (slash == std::string::npos ? std::string() : dir) + "." + base + "." + unique_suffix() + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) fail_errno(errno);
  }
  if (fd < 0) fail_errno(EEXIST);
  if (exists) ::fchmod(fd, mode);

  try {
    write_through(fd, write);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    fail_errno(err);
  }
  return canonical(target);
}

}  // namespace quorvane::pdf
