#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quorvane::fakes {

// One part of a multipart/form-data body.
struct ReceivedPart {
  std::vector<std::pair<std::string, std::string>> headers;  // as sent
  std::string disposition;     // "form-data"
  std::string name;            // the name parameter, unescaped
  std::string filename_raw;    // the filename parameter between its quotes, as sent
  std::string filename;        // the same with quoted-pair escapes undone
  std::optional<std::string> header(std::string_view wanted) const;
  std::string body;            // empty unless bodies are kept
  std::uint64_t size = 0;      // bytes of the part's body
  std::uint32_t crc32 = 0;     // zlib crc32 of the part's body
};

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, as sent
  std::optional<std::string> header(std::string_view name) const;  // first, any case
  std::size_t header_count(std::string_view name) const;
  bool chunked = false;
  std::uint64_t body_bytes = 0;  // decoded body length
  std::string boundary;
  std::vector<ReceivedPart> parts;
  bool body_complete = false;       // the whole body arrived
  bool multipart_complete = false;  // the closing boundary line was seen
  std::string problem;              // the first framing error, if any
};

enum class Behaviour {
  answer,          // read the whole request, then send `reply`
  reset_mid_body,  // reset the connection after `reset_after_bytes` body bytes
  no_answer,       // read the whole request, then say nothing until the peer leaves
};

struct Reply {
  int status = 200;
  std::string content_type = "application/json";  // no header when empty
  std::string body = R"({"ret":"ok","code":200,"message":"ok"})";
};

struct ReceiverOptions {
  Behaviour behaviour = Behaviour::answer;
  Reply reply;
  std::uint64_t reset_after_bytes = 0;
  std::size_t read_size = 64 * 1024;           // bytes asked of each recv
  std::chrono::microseconds read_pause{0};     // sleep before each recv: a slow reader
  int receive_buffer = 0;                      // SO_RCVBUF when positive
  bool keep_bodies = true;                     // false: only size and crc32 are kept
};

// An HTTP/1.1 receiving service on 127.0.0.1 at an ephemeral port. One
// request per connection; every request is recorded.
class FakeReceiver {
 public:
  explicit FakeReceiver(ReceiverOptions options = {});
  FakeReceiver(const FakeReceiver&) = delete;
  FakeReceiver& operator=(const FakeReceiver&) = delete;
  ~FakeReceiver();

  std::uint16_t port() const { return port_; }
  std::string url(std::string_view path = "/") const;

  std::vector<ReceivedRequest> requests() const;
  // Waits until `count` requests are recorded; false on time-out.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  void accept_loop();
  void serve(int fd);
  void record(ReceivedRequest request);

  ReceiverOptions options_;
  int listen_fd_ = -1;
  int stop_fd_ = -1;  // eventfd: wakes every poll when the receiver stops
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable recorded_;
  std::vector<ReceivedRequest> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace quorvane::fakes
