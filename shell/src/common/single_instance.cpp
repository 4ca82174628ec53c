#include "common/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string_view>
#include <system_error>
#include <thread>

namespace quorvane::shell {
namespace {

constexpr std::string_view kAnswer = "presented\n";

std::filesystem::path socket_path(const std::filesystem::path& folder) { return folder / "instance.sock"; }

// The address of `path`; false when it is too long for one.
bool unix_address(const std::filesystem::path& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) return false;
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

// A fresh listening socket at `path`; -1 when it cannot be made.
int listen_at(const std::filesystem::path& path) {
  sockaddr_un address;
  if (!unix_address(path, address)) {
    std::cerr << "quorvane: " << path.string() << ": the path is too long for a socket\n";
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Whatever is there was left by an earlier holder of the lock, which we now hold.
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
    warn(path.string(), errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::acquire(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);  // when that failed, opening it says why
  std::unique_ptr<SingleInstance> instance(new SingleInstance());
  instance->lock_fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int locked = -1;
  if (instance->lock_fd_ >= 0) {
    do {
      locked = ::flock(instance->lock_fd_, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
  }
  if (locked != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) return nullptr;  // another process runs for this folder
    // Running unlocked could make a second writer of the store.
    throw std::system_error(error, std::generic_category(), "cannot lock the data folder " + folder.string());
  }
  instance->socket_ = socket_path(folder);
  instance->listen_fd_ = listen_at(instance->socket_);
  return instance;
}

SingleInstance::~SingleInstance() {
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(socket_.c_str());
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock
}

void SingleInstance::answer_one(bool presented) noexcept {
  if (listen_fd_ < 0) return;
  const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;
  // A few bytes into an empty socket buffer: never waits.
  if (presented) (void)!::send(fd, kAnswer.data(), kAnswer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(fd);
}

bool ask_to_present(const std::filesystem::path& folder, std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  sockaddr_un address;
  if (!unix_address(socket_path(folder), address)) return false;
  for (;;) {
    const int fd = connect_by(address, deadline);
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
    // The holder may be starting and not listen yet, or be too busy to take the question.
    if (ms_until(deadline) == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, ms_until(deadline))));
  }
}

}  // namespace quorvane::shell
