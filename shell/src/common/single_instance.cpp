#include "common/single_instance.hpp"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvane::shell {
namespace {

constexpr std::string_view kAnswer = "presented\n";

// Where builds without a runtime folder listen, and where earlier builds always did.
std::filesystem::path shared_socket_path(const std::filesystem::path& folder) { return folder / "instance.sock"; }

// The address of `path`; false when there is no path or it is too long for one.
bool unix_address(const std::filesystem::path& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.empty() || text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

void warn(const std::string& what, int error) {
  std::cerr << "quorvane: " << what << ": " << std::strerror(error) << '\n';
}

using Clock = std::chrono::steady_clock;

// Rounded up: a wait until `deadline` lasts the whole of it.
int ms_until(Clock::time_point deadline) {
  return static_cast<int>(std::max<long long>(
      0, std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count()));
}

// A socket connected to `address` by `deadline`; -1 when nobody listens there or the
// listener's queue is full (a stopped or busy holder).
int connect_by(const sockaddr_un& address, Clock::time_point deadline) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  if (errno == EINPROGRESS || errno == EINTR) {  // the connection goes on without us
    for (;;) {
      pollfd p{fd, POLLOUT, 0};
      const int ready = ::poll(&p, 1, ms_until(deadline));
      if (ready < 0 && errno == EINTR) continue;
      int error = -1;
      socklen_t size = sizeof error;
      if (ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) return fd;
      break;
    }
  }
  ::close(fd);
  return -1;
}

// Whether something accepts connections at `address` (a live listener, perhaps
// one too busy to take more); false for a socket nobody listens on, or no socket.
bool someone_listens_at(const sockaddr_un& address) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;  // cannot tell: leave it be
  const bool live = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                    errno == EAGAIN || errno == EINPROGRESS || errno == EINTR;
  ::close(fd);
  return live;
}

// A fresh listening socket at `path`; -1 when it cannot be made. Whatever lies at
// a place of our own was left by an earlier holder of the lock, which we now hold;
// at a shared place a live listener (an earlier build) keeps its socket.
int listen_at(const std::filesystem::path& path, bool shared_place, bool report) {
  sockaddr_un address;
  if (!unix_address(path, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const auto bind_here = [&] { return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address); };
  if (!shared_place) ::unlink(path.c_str());
  int bound = bind_here();
  if (bound != 0 && errno == EADDRINUSE && shared_place && !someone_listens_at(address)) {
    ::unlink(path.c_str());
    bound = bind_here();
  }
  if (bound != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
    if (report) warn(path.string(), errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

// The socket of a data folder in the runtime folder, named by the folder's device and
// inode: short whatever the folder's path, never shared by two folders, and the same
// whichever path leads to the folder (a link, a bind mount), as its lock is.
std::filesystem::path runtime_socket(const struct stat& folder, const std::filesystem::path& runtime_dir) {
  char name[64];
  std::snprintf(name, sizeof name, "quorvane-%016llx%016llx.sock", static_cast<unsigned long long>(folder.st_dev),
                static_cast<unsigned long long>(folder.st_ino));
  return runtime_dir / name;
}

// Where the holder of `folder` listens, the place of earlier builds last.
std::vector<std::filesystem::path> socket_places(const std::filesystem::path& folder,
                                                 const std::optional<std::filesystem::path>& runtime_dir) {
  std::vector<std::filesystem::path> places;
  struct stat st {};
  if (runtime_dir && ::stat(folder.c_str(), &st) == 0) places.push_back(runtime_socket(st, *runtime_dir));
  places.push_back(shared_socket_path(folder));
  return places;
}

int lock_now(int fd) {
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  return locked == 0 ? 0 : errno;
}

// "instance.lock" in the locked folder, opened for writing (NFS grants an exclusive
// lock only then) and never through a link; -1 when no regular file can be had there.
int open_lock_file(int folder_fd) {
  const int fd = ::openat(folder_fd, "instance.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::acquire(const std::filesystem::path& folder,
                                                        const std::optional<std::filesystem::path>& runtime_dir) {
  // Private to the user, and so are the parents made on the way (~/.local/share of a new account).
  const int made = g_mkdir_with_parents(folder.c_str(), 0700) == 0 ? 0 : errno;
  std::unique_ptr<SingleInstance> instance(new SingleInstance());
  instance->folder_ = folder;
  instance->lock_fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int error = instance->lock_fd_ < 0 ? (made ? made : errno) : lock_now(instance->lock_fd_);
  if (error == EWOULDBLOCK) return nullptr;  // another process runs for this folder
  // Running unlocked could make a second writer of the store.
  if (error) throw std::system_error(error, std::generic_category(), "cannot lock the data folder " + folder.string());

  // Where no regular file can be had (a read-only folder), the folder's lock alone.
  instance->file_lock_fd_ = open_lock_file(instance->lock_fd_);
  if (instance->file_lock_fd_ >= 0) {
    const int file_error = lock_now(instance->file_lock_fd_);
    if (file_error == EWOULDBLOCK) return nullptr;  // another machine, or an earlier build
    if (file_error) {
      warn("cannot lock " + (folder / "instance.lock").string(), file_error);
      ::close(instance->file_lock_fd_);
      instance->file_lock_fd_ = -1;
    }
  }

  sockaddr_un address;
  struct stat locked {};
  if (runtime_dir && ::fstat(instance->lock_fd_, &locked) == 0) instance->socket_ = runtime_socket(locked, *runtime_dir);
  if (!unix_address(instance->socket_, address)) {
    instance->socket_ = shared_socket_path(folder);
    instance->shared_place_ = true;
  }
  if (!unix_address(instance->socket_, address)) {
    std::cerr << "quorvane: " << instance->socket_.string() << ": the path is too long for a socket\n";
    instance->socket_.clear();
  }
  instance->listen(true);
  return instance;
}

SingleInstance::~SingleInstance() {
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    // Only our own: a socket there now may be the next holder's.
    if (found_at(socket_) == bound_) ::unlink(socket_.c_str());
  }
  if (file_lock_fd_ >= 0) ::close(file_lock_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the locks
}

SingleInstance::Found SingleInstance::found_at(const std::filesystem::path& path) noexcept {
  struct stat st {};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino};
}

void SingleInstance::listen(bool report) {
  if (socket_.empty()) return;
  const int fd = listen_at(socket_, shared_place_, report);
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = fd;
  seen_ = found_at(socket_);
  bound_ = fd >= 0 ? seen_ : Found{};
}

bool SingleInstance::holds_the_folder_at_its_path() const noexcept {
  struct stat locked {}, named {};
  return ::fstat(lock_fd_, &locked) == 0 && ::stat(folder_.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
         locked.st_ino == named.st_ino;
}

bool SingleInstance::listen_again_if_lost() {
  if (socket_.empty() || found_at(socket_) == seen_ || !holds_the_folder_at_its_path()) return false;
  const int before = listen_fd_;
  listen(false);
  return listen_fd_ != before;
}

void SingleInstance::answer_one(bool presented) noexcept {
  if (listen_fd_ < 0) return;
  const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  // A few bytes into an empty socket buffer: never waits.
  if (presented) (void)!::send(fd, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(fd);
}

bool ask_to_present(const std::filesystem::path& folder, std::chrono::milliseconds patience,
                    const std::optional<std::filesystem::path>& runtime_dir) {
  const auto deadline = Clock::now() + patience;
  for (;;) {
    int fd = -1;
    // Looked up each time: the folder may be made only now, by a start that runs at once.
    for (const auto& place : socket_places(folder, runtime_dir)) {
      if (sockaddr_un address; unix_address(place, address) && (fd = connect_by(address, deadline)) >= 0) break;
    }
    if (fd >= 0) {
      std::string answer;
      char buffer[32];
      while (answer.size() < kAnswer.size()) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, ms_until(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
      }
      ::close(fd);
      return answer == kAnswer;
    }
    // The holder may be starting and not listen yet, be making its socket again, or be
    // too busy to take the question.
    if (ms_until(deadline) == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, ms_until(deadline))));
  }
}

}  // namespace quorvane::shell
