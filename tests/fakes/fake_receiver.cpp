/*
 * Runs a minimal HTTP/1.1 server on the loopback address for tests. The constructor binds an
 * ephemeral port, makes an eventfd that serves as the stop signal, and starts accept_loop, which
 * gives each accepted socket its own thread running serve. serve reads the request line and
 * headers through Connection, answers 100 Continue if asked, and passes the chunked or
 * Content-Length body through a sink into a MultipartParser. It records the request under mutex_
 * and waiters are notified, then it acts as the Behaviour option says. Every blocking read polls
 * the stop eventfd as well, so the destructor can wake and join all threads.
 */
#include "quorvane/fakes/fake_receiver.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "multipart_parser.hpp"

namespace quorvane::fakes {
namespace {

[[noreturn]] void throw_errno(const char* what) {
  throw std::system_error(errno, std::system_category(), what);
}

// Only four statuses have phrases. Any other gets "Status", so 201 is sent as "HTTP/1.1 201
// Status".
const char* reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// Neither type derives from std::exception, so serve's std::exception handler never catches them,
// and ending this way sets no problem text.
struct Stopped {};  // the receiver is shutting down or the peer left
struct Reset {};    // the connection was reset on purpose

// Buffered reading of one connection, interruptible by the stop eventfd.
class Connection {
 public:
  // Holds options by reference. The FakeReceiver that owns them outlives every connection thread,
  // because its destructor joins them first.
  Connection(int fd, int stop_fd, const ReceiverOptions& options)
      : fd_(fd), stop_fd_(stop_fd), options_(options) {}

  // Waits for readable data; throws Stopped when the receiver stops or the peer closes.
  void fill() {
    // read_pause sleeps before every read, which lets a test act as a slow reader.
    if (options_.read_pause.count() > 0) std::this_thread::sleep_for(options_.read_pause);
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    // EINTR retries the poll. Any other poll error counts as a stop.
    while (::poll(fds, 2, -1) < 0) {
      if (errno != EINTR) throw Stopped{};
    }
    // The eventfd is never read, so once written it stays readable and wakes every later poll. The
    // stop is checked before any pending data is read.
    if (fds[1].revents != 0) throw Stopped{};
    char chunk[256 * 1024];
    // The stack buffer caps each recv at 256 KiB, whatever read_size says.
    const std::size_t want = std::min(options_.read_size, sizeof chunk);
    const ssize_t n = ::recv(fd_, chunk, want, 0);
    // A return of 0 (peer closed) and any error both end the connection.
    if (n <= 0) throw Stopped{};
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }

  std::string read_line() {
    for (;;) {
      // The search starts at the unread bytes. A CRLF split across two fills is still found,
      // because unread bytes stay in buffer_.
      const auto eol = buffer_.find("\r\n", pos_);
      if (eol != std::string::npos) {
        std::string line = buffer_.substr(pos_, eol - pos_);
        pos_ = eol + 2;
        compact();
        return line;
      }
      // More than 64 KiB without a CRLF raises an error, which serve records as the request's
      // problem.
      if (buffer_.size() - pos_ > 64 * 1024) throw std::runtime_error("line too long");
      fill();
    }
  }

  // Hands `n` bytes to `sink` as they arrive.
  template <typename Sink>
  void read_exact(std::uint64_t n, Sink&& sink) {
    while (n > 0) {
      // A refill happens only when nothing is buffered. With n = 10 and 4 bytes buffered, the sink
      // gets 4 bytes, then the rest after the next fill.
      if (pos_ == buffer_.size()) fill();
      const std::size_t take =
          static_cast<std::size_t>(std::min<std::uint64_t>(n, buffer_.size() - pos_));
      // The view points into buffer_ and is valid only during this call, since compact() may erase
      // the bytes behind it.
      sink(std::string_view(buffer_).substr(pos_, take));
      pos_ += take;
      n -= take;
      compact();
    }
  }

  void send_all(std::string_view bytes) {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL turns a write to a closed peer into an error, instead of a SIGPIPE that would
      // end the process.
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw Stopped{};
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // RST instead of FIN.
  void reset() {
    // Linger on with a zero timeout makes close send RST and drop unsent data.
    linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd_);
    // fd_ is set to -1, so serve's final close skips this socket.
    fd_ = -1;
    throw Reset{};
  }

  int fd() const { return fd_; }

 private:
  // Storage is dropped whenever everything has been read. Otherwise read bytes are erased only
  // after more than 1 MiB has built up, which keeps erase calls rare.
  void compact() {
    if (pos_ == buffer_.size()) {
      buffer_.clear();
      pos_ = 0;
    } else if (pos_ > 1024 * 1024) {
      buffer_.erase(0, pos_);
      pos_ = 0;
    }
  }

  int fd_;
  int stop_fd_;
  const ReceiverOptions& options_;
  std::string buffer_;
  std::size_t pos_ = 0;
};

}  // namespace

// Returns the first matching header, comparing names after lower().
std::optional<std::string> ReceivedRequest::header(std::string_view wanted) const {
  const std::string key = lower(wanted);
  for (const auto& [name, value] : headers) {
    if (lower(name) == key) return value;
  }
  return std::nullopt;
}

// Counts every header of that name, so duplicates can be detected.
std::size_t ReceivedRequest::header_count(std::string_view wanted) const {
  const std::string key = lower(wanted);
  return static_cast<std::size_t>(std::count_if(
      headers.begin(), headers.end(), [&](const auto& h) { return lower(h.first) == key; }));
}

FakeReceiver::FakeReceiver(ReceiverOptions options) : options_(std::move(options)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) throw_errno("socket");
  const int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (options_.receive_buffer > 0) {
    // Set before listen so that accepted sockets start with it.
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_RCVBUF, &options_.receive_buffer,
                 sizeof options_.receive_buffer);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port. getsockname then reads back the port it chose.
  address.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(listen_fd_);
    throw_errno("bind");
  }
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  if (::listen(listen_fd_, 16) != 0) {
    ::close(listen_fd_);
    throw_errno("listen");
  }
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
  // A constructor that throws runs no destructor, so each failure path closes listen_fd_ itself.
  if (stop_fd_ < 0) {
    ::close(listen_fd_);
    throw_errno("eventfd");
  }
  // The acceptor starts last, when both descriptors it polls exist.
  acceptor_ = std::thread([this] { accept_loop(); });
}

FakeReceiver::~FakeReceiver() {
  const std::uint64_t one = 1;
  // Writing 1 to the eventfd wakes the acceptor and every connection blocked in poll.
  [[maybe_unused]] const auto written = ::write(stop_fd_, &one, sizeof one);
  // The acceptor is joined first, so connections_ stops growing before it is walked. The
  // descriptors are closed only after all threads have stopped polling them.
  acceptor_.join();
  for (auto& connection : connections_) connection.join();
  ::close(listen_fd_);
  ::close(stop_fd_);
}

std::string FakeReceiver::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<ReceivedRequest> FakeReceiver::requests() const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock, so the caller holds a snapshot that later records do not
  // change.
  return requests_;
}

bool FakeReceiver::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Gives false when fewer than count requests are recorded by the time-out.
  return recorded_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void FakeReceiver::record(ReceivedRequest request) {
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  // Notifies after unlocking, so woken waiters do not block on the mutex again.
  recorded_.notify_all();
}

void FakeReceiver::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      // A poll error other than EINTR ends accepting.
      return;
    }
    if (fds[1].revents != 0) return;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Only this thread touches connections_ until the destructor joins it.
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void FakeReceiver::serve(int fd) {
  Connection connection(fd, stop_fd_, options_);
  ReceivedRequest request;
  bool recorded = false;
  try {
    std::string line = connection.read_line();
    {
      // The request line is split at its first two spaces. "POST /x HTTP/1.1" gives method POST,
      // target /x and version HTTP/1.1. Without a second space, the target runs to the end and the
      // version is empty.
      const auto first = line.find(' ');
      const auto second = line.find(' ', first + 1);
      request.method = line.substr(0, first);
      request.target = line.substr(first + 1, second - first - 1);
      request.version = second == std::string::npos ? "" : line.substr(second + 1);
    }
    while (!(line = connection.read_line()).empty()) {
      const auto colon = line.find(':');
      // A line with no colon becomes a header whose name is the whole line and whose value is
      // empty.
      std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
      // Spaces and tabs are trimmed at both ends. An all-blank value becomes empty.
      value.erase(0, value.find_first_not_of(" \t"));
      value.erase(value.find_last_not_of(" \t") + 1);
      request.headers.emplace_back(line.substr(0, colon), value);
    }
    if (lower(request.header("expect").value_or("")) == "100-continue") {
      connection.send_all("HTTP/1.1 100 Continue\r\n\r\n");
    }

    request.boundary = boundary_parameter(request.header("content-type").value_or(""));
    // Without a boundary, the parser gets a placeholder and no data, since the sink keeps the body
    // itself.
    MultipartParser parser(request.boundary.empty() ? "\x01no boundary\x01" : request.boundary,
                           options_.keep_bodies);
    std::string plain_body;
    const auto sink = [&](std::string_view piece) {
      request.body_bytes += piece.size();
      if (request.boundary.empty()) {
        if (options_.keep_bodies) plain_body.append(piece);
      } else {
        parser.feed(piece);
      }
      // The check runs after each piece, so the reset comes after the piece that crosses the
      // limit. With a limit of 10 and 8-byte pieces, it comes at 16 bytes. A limit of 0 resets at
      // the first piece.
      if (options_.behaviour == Behaviour::reset_mid_body &&
          request.body_bytes >= options_.reset_after_bytes) {
        request.parts = parser.take_parts();
        request.problem = "reset on purpose";
        // The request is recorded before the reset, and recorded is set, so the request is never
        // recorded twice.
        record(std::move(request));
        recorded = true;
        connection.reset();
      }
    };

    // The whole value must be "chunked" in any case. A list such as "gzip, chunked" does not
    // match.
    request.chunked = lower(request.header("transfer-encoding").value_or("")) == "chunked";
    if (request.chunked) {
      for (;;) {
        const std::string size_line = connection.read_line();
        // The size is hex, and any extension after ';' is dropped: "1a;x=y" is 26. A size that is
        // not hex throws, and the message becomes the request's problem.
        const std::uint64_t size = std::stoull(size_line.substr(0, size_line.find(';')), nullptr, 16);
        if (size == 0) break;
        connection.read_exact(size, sink);
        if (!connection.read_line().empty()) throw std::runtime_error("chunk not followed by CRLF");
      }
      // Trailer lines are read and thrown away, up to the blank line.
      while (!connection.read_line().empty()) {
      }  // trailers
    } else if (const auto length = request.header("content-length")) {
      connection.read_exact(std::stoull(*length), sink);
    }
    request.body_complete = true;
    request.multipart_complete = parser.complete();
    // A problem set earlier is kept; the parser's problem is used only when none is set.
    if (request.problem.empty()) request.problem = parser.problem();
    request.parts = parser.take_parts();
    if (request.boundary.empty() && options_.keep_bodies) {
      ReceivedPart whole;
      whole.body = std::move(plain_body);
      whole.size = whole.body.size();
      request.parts.push_back(std::move(whole));
    }
    record(std::move(request));
    recorded = true;

    if (options_.behaviour == Behaviour::no_answer) {
      // Data that arrives here is buffered and never answered. The loop ends only by the Stopped
      // exception.
      for (;;) connection.fill();  // until the peer gives up or we stop
    }
    const Reply& reply = options_.reply;
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                       reason_phrase(reply.status) + "\r\n";
    if (!reply.content_type.empty()) head += "Content-Type: " + reply.content_type + "\r\n";
    head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    connection.send_all(head + reply.body);
    ::shutdown(fd, SHUT_WR);
  } catch (const Reset&) {
    // The socket is already closed and the request is recorded.
    return;
  } catch (const Stopped&) {
  } catch (const std::exception& error) {
    // The request is recorded with what had been parsed when the error was thrown, and this
    // message as its problem.
    request.problem = error.what();
  }
  if (!recorded) record(std::move(request));
  if (connection.fd() >= 0) ::close(connection.fd());
}

}  // namespace quorvane::fakes
