#include "quorvane/files/durable_file.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include "quorvane/files/durable_file_calls.hpp"
#include "quorvane/files/unique_fd.hpp"
#include "temporaries.hpp"

namespace quorvane::files {

namespace durable_calls {
Calls& calls() {
  static Calls active{::fsync, ::renameat};
  return active;
}
}  // namespace durable_calls

namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows on one path
constexpr int kTempNameAttempts = 64;

[[noreturn]] void fail(int err, const std::string& what) {
  throw std::system_error(err, std::generic_category(), what);
}

// The folder a write goes to, held so that a folder moved meanwhile still gets its file (and
// leaves no temporary behind); O_PATH: a folder we may write into but not list serves too.
int open_folder(const std::filesystem::path& folder) {
  return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Gives the temporary the replaced file's owner and group, where we may.
bool keep_owner(int fd, const struct stat& existing) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == existing.st_uid && st.st_gid == existing.st_gid) return true;
  return ::fchown(fd, existing.st_uid, existing.st_gid) == 0;
}

// 0, or why the mode could not be given (a file system without modes may already show it).
int keep_mode(int fd, mode_t mode) {
  if (::fchmod(fd, mode) == 0) return 0;
  const int err = errno;
  struct stat st {};
  return ::fstat(fd, &st) == 0 && (st.st_mode & 07777) == mode ? 0 : err;
}

}  // namespace

void remove_stale_temporaries(const std::filesystem::path& path, std::string_view legacy_mark) {
  std::filesystem::path target;
  try {
    target = write_target(path);
  } catch (const std::exception&) {
    return;
  }
  const UniqueFd folder(open_folder(target.has_parent_path() ? target.parent_path() : "."));
  if (folder.get() >= 0) temporaries::remove_stale(folder.get(), target.filename().native(), legacy_mark);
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
  name_ = target_.filename().string();
  if (name_.empty() || name_ == "." || name_ == "..") fail(EISDIR, path.string());
  folder_ = UniqueFd(open_folder(target_.has_parent_path() ? target_.parent_path() : "."));
  if (folder_.get() < 0) fail(errno, "cannot create " + target_.string());

  struct stat existing {};
  bool replacing = false;
  if (::fstatat(folder_.get(), name_.c_str(), &existing, options.replace_name ? AT_SYMLINK_NOFOLLOW : 0) == 0) {
    if (S_ISDIR(existing.st_mode)) fail(EISDIR, target_.string());
    if (!S_ISREG(existing.st_mode) && !options.replace_name) fail(EINVAL, target_.string() + " is not a regular file");
    replacing = S_ISREG(existing.st_mode);
  } else if (errno != ENOENT) {
    fail(errno, target_.string());
  }
  const mode_t mode = replacing ? (existing.st_mode & 07777) : static_cast<mode_t>(options.new_file_mode);

  temporaries::remove_stale(folder_.get(), name_, {});

  // A rename would part the file from its other names: they see the new bytes only in place.
  const bool may_write_in_place = replacing && !options.replace_name && options.in_place_when_needed;
  if (may_write_in_place && existing.st_nlink > 1) {
    open_in_place();
    return;
  }

  int err = 0;
  for (int attempt = 0; attempt < kTempNameAttempts && fd_ < 0; ++attempt) {
    std::string temp = temporaries::fresh_name();
    const int fd = ::openat(folder_.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      err = errno;
      if (err == EEXIST) continue;
      break;
    }
    if (!temporaries::lock_new(fd)) {
      ::close(fd);  // taken by another writer's tidy-up, which removes it
      err = EBUSY;
      continue;
    }
    fd_ = fd;
    temp_ = std::move(temp);
  }
  if (fd_ < 0) {
    // A folder closed to us, over a file open to us.
    if (may_write_in_place && (err == EACCES || err == EPERM)) {
      open_in_place();
      return;
    }
    fail(err, "cannot create " + target_.string());  // nothing of ours to remove
  }
  if (!replacing) return;
  // open(2) applies the umask; a replaced file keeps exactly its owner, group and mode (the mode
  // after the owner: a chown clears the set-id bits).
  const bool owner_kept = keep_owner(fd_, existing);
  const int mode_error = keep_mode(fd_, mode);
  if (owner_kept && mode_error == 0) return;
  if (may_write_in_place) {
    drop();
    open_in_place();
  } else if (mode_error != 0) {
    drop();
    fail(mode_error, "cannot set the mode of " + target_.string());
  }
  // Else the file is replaced taking our owner.
}

void DurableFile::open_in_place() {
  const int fd = ::openat(folder_.get(), name_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fail(errno, "cannot write " + target_.string());
  UniqueFd file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(errno, "cannot write " + target_.string());
  if (!S_ISREG(st.st_mode)) fail(EINVAL, target_.string() + " is not a regular file");
  if (::ftruncate(fd, 0) != 0) fail(errno, "cannot write " + target_.string());
  fd_ = file.release();
}

DurableFile::~DurableFile() { drop(); }

void DurableFile::drop() noexcept {
  // Removed while still locked, so that no tidy-up meets it unlocked.
  if (!temp_.empty()) {
    ::unlinkat(folder_.get(), temp_.c_str(), 0);
    temporaries::release(fd_);
  }
  temp_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::filesystem::path DurableFile::commit() {
  if (fd_ < 0) fail(EBADF, "nothing to put in place at " + target_.string());
  if (flush_ && durable_calls::calls().fsync(fd_) != 0) fail(errno, "cannot write " + target_.string());
  if (temp_.empty()) {  // written in place: nothing to rename
    if (::close(std::exchange(fd_, -1)) != 0) fail(errno, "cannot write " + target_.string());
    return target_;
  }
  // Still locked: a tidy-up leaves the temporary alone until it has the target's name.
  if (durable_calls::calls().renameat(folder_.get(), temp_.c_str(), folder_.get(), name_.c_str()) != 0) {
    fail(errno, "cannot replace " + target_.string());
  }
  temp_.clear();
  temporaries::release(fd_);
  if (::close(std::exchange(fd_, -1)) != 0) fail(errno, "cannot write " + target_.string());

  if (!flush_) return target_;
  // The new file is in place either way; this makes the rename outlast a power loss.
  const UniqueFd dir(::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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

namespace {

// Waits until `fd` takes bytes again; fails once it has taken none for `idle_limit`.
void wait_for_room(int fd, std::optional<std::chrono::steady_clock::time_point>& idle_since,
                   std::chrono::milliseconds idle_limit) {
  using namespace std::chrono;
  const auto now = steady_clock::now();
  if (!idle_since) idle_since = now;
  const auto left = ceil<milliseconds>(*idle_since + idle_limit - now);
  if (left <= milliseconds::zero()) fail(ETIMEDOUT, "cannot write: nothing taken for " + std::to_string(idle_limit.count()) + " ms");
  pollfd p{fd, POLLOUT, 0};
  if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) fail(errno, "cannot write");
}

}  // namespace

void write_all(int fd, std::span<const std::uint8_t> bytes, std::chrono::milliseconds idle_limit) {
  std::optional<std::chrono::steady_clock::time_point> idle_since;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        wait_for_room(fd, idle_since, idle_limit);
        continue;
      }
      fail(errno, "cannot write");
    }
    if (n == 0) fail(EIO, "cannot write");
    idle_since.reset();
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
}

void write_all(int fd, std::string_view text, std::chrono::milliseconds idle_limit) {
  write_all(fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), idle_limit);
}

}  // namespace quorvane::files
