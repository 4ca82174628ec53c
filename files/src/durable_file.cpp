#include "quorvane/files/durable_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <random>
#include <system_error>
#include <utility>

#include "quorvane/files/durable_file_calls.hpp"
#include "quorvane/files/unique_fd.hpp"

namespace quorvane::files {

namespace durable_calls {
Calls& calls() {
  static Calls active{::fsync, ::rename};
  return active;
}
}  // namespace durable_calls

namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows on one path
constexpr int kTempNameAttempts = 64;
constexpr std::size_t kRandomDigits = 16;

[[noreturn]] void fail(int err, const std::string& what) {
  throw std::system_error(err, std::generic_category(), what);
}

std::string unique_part() {
  static std::atomic<unsigned> counter{0};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device device;
  std::string out = std::to_string(::getpid()) + "." + std::to_string(counter++) + ".";
  for (std::size_t i = 0; i < kRandomDigits / 8; ++i) {
    auto word = device();
    for (int j = 0; j < 8; ++j, word >>= 4) out += kDigits[word & 0xf];
  }
  return out;
}

bool all_of(std::string_view text, std::string_view allowed) {
  return !text.empty() && text.find_first_not_of(allowed) == std::string_view::npos;
}

// The process number in `name` when it is a temporary file of writes to `base`.
std::optional<pid_t> temp_owner(std::string_view name, std::string_view base, const DurableWriteOptions& options) {
  constexpr std::string_view digits = "0123456789";
  std::string_view pid;
  if (!options.temp_mark.empty()) {
    // "<base><mark><pid>"
    if (!name.starts_with(base) || !name.substr(base.size()).starts_with(options.temp_mark)) return std::nullopt;
    pid = name.substr(base.size() + options.temp_mark.size());
  } else {
    // ".<base>.<pid>.<count>.<random>.tmp"
    constexpr std::string_view tail = ".tmp";
    if (name.size() < base.size() + 2 + tail.size() || name[0] != '.' || name.substr(1, base.size()) != base ||
        name[base.size() + 1] != '.' || !name.ends_with(tail)) {
      return std::nullopt;
    }
    std::string_view middle = name.substr(base.size() + 2, name.size() - base.size() - 2 - tail.size());
    const auto first = middle.find('.');
    const auto last = middle.rfind('.');
    if (first == std::string_view::npos || first == last) return std::nullopt;
    const std::string_view count = middle.substr(first + 1, last - first - 1);
    const std::string_view random = middle.substr(last + 1);
    if (!all_of(count, digits) || random.size() != kRandomDigits || !all_of(random, "0123456789abcdef")) {
      return std::nullopt;
    }
    pid = middle.substr(0, first);
  }
  if (!all_of(pid, digits) || pid.size() > 9 || pid[0] == '0') return std::nullopt;
  return static_cast<pid_t>(std::stol(std::string(pid)));
}

// A tidy-up: failures are ignored.
void remove_stale_in(const std::filesystem::path& folder, const std::string& base,
                     const DurableWriteOptions& options) noexcept {
  try {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const auto owner = temp_owner(it->path().filename().native(), base, options);
      if (!owner || *owner == ::getpid()) continue;
      if (::kill(*owner, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to ask
      struct stat st {};
      if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      ::unlink(it->path().c_str());
    }
  } catch (const std::exception&) {
  }
}

}  // namespace

void remove_stale_temporaries(const std::filesystem::path& path, const DurableWriteOptions& options) {
  std::filesystem::path target;
  try {
    target = write_target(path);
  } catch (const std::exception&) {
    return;
  }
  remove_stale_in(target.has_parent_path() ? target.parent_path() : ".", target.filename().string(), options);
}

std::filesystem::path write_target(const std::filesystem::path& path) {
  std::filesystem::path target = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256), '\0');
    for (;;) {
      const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
      if (n < 0) fail(errno, "cannot read the link " + target.string());
      if (static_cast<std::size_t>(n) < link.size()) {
        link.resize(static_cast<std::size_t>(n));
        break;
      }
      link.resize(link.size() * 2);
    }
    // A relative link starts from the link's own folder.
    const std::filesystem::path next(link);
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  fail(ELOOP, path.string());
}

DurableFile::DurableFile(const std::filesystem::path& path, const DurableWriteOptions& options)
    : target_(options.replace_name ? path : write_target(path)), flush_(options.flush) {
  const std::string base = target_.filename().string();
  if (base.empty() || base == "." || base == "..") fail(EISDIR, path.string());
  folder_ = target_.has_parent_path() ? target_.parent_path() : ".";

  struct stat existing {};
  bool replacing = false;
  if ((options.replace_name ? ::lstat(target_.c_str(), &existing) : ::stat(target_.c_str(), &existing)) == 0) {
    if (S_ISDIR(existing.st_mode)) fail(EISDIR, target_.string());
    if (!S_ISREG(existing.st_mode) && !options.replace_name) fail(EINVAL, target_.string() + " is not a regular file");
    replacing = S_ISREG(existing.st_mode);
  } else if (errno != ENOENT) {
    fail(errno, target_.string());
  }
  const mode_t mode = replacing ? (existing.st_mode & 07777) : static_cast<mode_t>(options.new_file_mode);

  remove_stale_in(folder_, base, options);

  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  std::filesystem::path temp;
  if (!options.temp_mark.empty()) {
    temp = folder_ / (base + options.temp_mark + std::to_string(::getpid()));
    ::unlink(temp.c_str());  // left by an earlier process of the same number
    fd_ = ::open(temp.c_str(), flags, mode);
  } else {
    for (int attempt = 0; attempt < kTempNameAttempts && fd_ < 0; ++attempt) {
      temp = folder_ / ("." + base + "." + unique_part() + ".tmp");
      fd_ = ::open(temp.c_str(), flags, mode);
      if (fd_ < 0 && errno != EEXIST) break;
    }
  }
  if (fd_ < 0) fail(errno, "cannot create " + (folder_ / base).string());  // nothing of ours to remove
  temp_ = temp;
  // open(2) applies the umask; a replaced file keeps exactly its mode.
  if (replacing && ::fchmod(fd_, mode) != 0) {
    const int err = errno;
    drop();
    fail(err, "cannot set the mode of " + temp.string());
  }
}

DurableFile::~DurableFile() { drop(); }

void DurableFile::drop() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

std::filesystem::path DurableFile::commit() {
  UniqueFd fd(std::exchange(fd_, -1));
  if (flush_ && durable_calls::calls().fsync(fd.get()) != 0) fail(errno, "cannot write " + temp_.string());
  if (fd.close() != 0) fail(errno, "cannot write " + temp_.string());
  if (durable_calls::calls().rename(temp_.c_str(), target_.c_str()) != 0) fail(errno, "cannot replace " + target_.string());
  temp_.clear();

  if (!flush_) return target_;
  // The new file is in place either way; this makes the rename outlast a power loss.
  UniqueFd dir(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) durable_calls::calls().fsync(dir.get());
  return target_;
}

std::filesystem::path write_file_durably(const std::filesystem::path& path,
                                         const std::function<void(int fd)>& write,
                                         const DurableWriteOptions& options) {
  DurableFile file(path, options);
  write(file.fd());
  return file.commit();
}

void write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, "cannot write");
    }
    if (n == 0) fail(EIO, "cannot write");
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
}

void write_all(int fd, std::string_view text) {
  write_all(fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace quorvane::files
