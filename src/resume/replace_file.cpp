#include "replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <string_view>

namespace quorvane::resume {
namespace {

constexpr int temp_name_attempts = 64;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // close(2) can report a failed write-back; it must count.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

std::string random_suffix() {
  static constexpr std::string_view digits = "0123456789abcdef";
  std::random_device device;
  std::string suffix;
  for (int i = 0; i < 4; ++i) {
    auto word = device();
    for (int j = 0; j < 4; ++j, word >>= 4) suffix += digits[word & 0xf];
  }
  return suffix;
}

// An existing symbolic link is followed, as writing in place would.
std::string resolve_target(const std::string& filename) {
  struct stat st {};
  if (::lstat(filename.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(filename.c_str(), resolved) != nullptr) return resolved;
  }
  return filename;
}

}  // namespace

bool replace_file(const std::string& filename, std::span<const std::uint8_t> bytes) {
  const std::string target = resolve_target(filename);
  const auto slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return false;

  // Keep the mode of the file being replaced; a new file gets 0666 less the umask.
  mode_t mode = 0666;
  bool keep_mode = false;
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) return false;
    mode = existing.st_mode & 07777;
    keep_mode = true;
  }

  std::string temp;
  int raw_fd = -1;
  for (int attempt = 0; attempt < temp_name_attempts && raw_fd < 0; ++attempt) {
    temp = (slash == std::string::npos ? std::string() : folder) + "." + base + "." +
           random_suffix() + ".tmp";
    raw_fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw_fd < 0 && errno != EEXIST) return false;
  }
  if (raw_fd < 0) return false;
  Fd fd(raw_fd);

  bool ok = write_all(fd.get(), bytes);
  if (ok && keep_mode) ok = ::fchmod(fd.get(), mode) == 0;
  if (ok) ok = ::fsync(fd.get()) == 0;
  ok = fd.close() && ok;
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }

  // Make the rename itself durable; the new file is in place either way.
  const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return true;
}

}  // namespace quorvane::resume
