/*
 * Tests the HTTP client against a loopback server that answers one connection. parse_http_request
 * checks the page's arguments, perform_http sends the request, and http_result shapes status, ok,
 * headers and data for the page. Bad arguments, time-outs, refused connections, bodies over
 * max_reply_size and unparsable JSON with a good status all come out as ServiceError.
 */
#include "common/http_client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/service_error.hpp"
#include "quorvane/shell/curl_setup.hpp"

namespace quorvane::shell {
namespace {

// Answers one connection with a fixed response, after an optional delay; keeps the request.
class OneShotServer {
 public:
  // The address is zeroed, so the port is 0 and the kernel picks a free one, which getsockname
  // reads back. All of this happens before the thread starts, so url() is right as soon as the
  // object exists.
  OneShotServer(std::string response, std::chrono::milliseconds delay = {}) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(fd_, 1);
    thread_ = std::thread([this, response = std::move(response), delay] {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      // Reads only up to the end of the headers, which is enough for requests without a body; then
      // waits the delay before answering.
      while (request_.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        request_.append(buf, static_cast<std::size_t>(n));
      }
      std::this_thread::sleep_for(delay);
      ::send(c, response.data(), response.size(), MSG_NOSIGNAL);
      ::close(c);
    });
  }
  // On Linux, shutdown wakes an accept still waiting when no client came, so the join does not
  // hang.
  ~OneShotServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  const std::string& request() const { return request_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::string request_;
  std::thread thread_;
};

// Content-Length framing plus Connection: close lets the client know where the body ends.
std::string reply(int status, const std::string& body, const std::string& type = "application/json") {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST(HttpClient, GetJsonWithHeaders) {
  OneShotServer server(reply(200, R"({"ret":"ok","data":{"registration_id":"123456789012"}})"));
  // The custom headers must reach the server as sent, and the parsed body sits under data, so the
  // body's own data field is at data.data.
  auto req = parse_http_request({{"url", server.url("/api/registrar")}, {"method", "GET"},
                                 {"headers", {{"client-id", "abc"}, {"hid", "m-1"}}}, {"timeout", 10},
                                 {"responseType", "json"}});
  auto result = http_result(req, perform_http(req));
  EXPECT_EQ(result["status"], 200);
  EXPECT_EQ(result["ok"], true);
  EXPECT_EQ(result["data"]["data"]["registration_id"], "123456789012");
  EXPECT_EQ(result["headers"]["content-type"], "application/json");
  EXPECT_NE(server.request().find("GET /api/registrar HTTP/1.1"), std::string::npos);
  EXPECT_NE(server.request().find("client-id: abc\r\n"), std::string::npos);
  EXPECT_NE(server.request().find("hid: m-1\r\n"), std::string::npos);
}

TEST(HttpClient, ResponseTypes) {
  {
    OneShotServer server(reply(200, "Ok", "text/plain"));
    auto req = parse_http_request({{"url", server.url()}, {"responseType", "text"}});
    EXPECT_EQ(http_result(req, perform_http(req))["data"], "Ok");
  }
  {
    OneShotServer server(reply(200, "<html>", "text/html"));
    // An HTML body asked for as json cannot be parsed and throws.
    auto req = parse_http_request({{"url", server.url()}, {"responseType", "json"}});
    auto resp = perform_http(req);
    EXPECT_THROW(http_result(req, resp), ServiceError);
  }
  {
    // Nesting beyond the limit is not JSON the shell takes in: an error when the
    // status is good, the raw text when it is not.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    OneShotServer good(reply(200, deep));
    auto req = parse_http_request({{"url", good.url()}, {"responseType", "json"}});
    EXPECT_THROW(http_result(req, perform_http(req)), ServiceError);
    OneShotServer bad(reply(500, deep));
    auto req500 = parse_http_request({{"url", bad.url()}, {"responseType", "json"}});
    EXPECT_EQ(http_result(req500, perform_http(req500))["data"], deep);
  }
  {
    // A 503 is not an error: it comes back with ok false and the text body.
    OneShotServer server(reply(503, "busy", "text/plain"));
    auto req = parse_http_request({{"url", server.url()}});
    auto result = http_result(req, perform_http(req));
    EXPECT_EQ(result["status"], 503);
    EXPECT_EQ(result["ok"], false);
    EXPECT_EQ(result["data"], "busy");
  }
}

TEST(HttpClient, TimeOutAndConnectionFailureAreErrors) {
  OneShotServer slow(reply(200, "{}"), std::chrono::milliseconds(1500));
  // A 0.3 s limit against a 1.5 s delay; the check below that it ended before 1.4 s shows the
  // client gave up rather than waiting for the answer.
  auto req = parse_http_request({{"url", slow.url()}, {"timeout", 0.3}});
  auto start = std::chrono::steady_clock::now();
  try {
    perform_http(req);
    FAIL() << "no time-out";
  } catch (const ServiceError& e) {
    EXPECT_NE(std::string(e.what()).find("timed out"), std::string::npos) << e.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1400));

  // Port 1 on loopback is expected to have no listener, so the connection is refused.
  auto refused = parse_http_request({{"url", "http://127.0.0.1:1/"}, {"timeout", 5}});
  EXPECT_THROW(perform_http(refused), ServiceError);
}

// Status and framing lines of an answer without a length: it ends when the peer closes.
std::string unframed(const std::string& body) {
  return "HTTP/1.1 200 X\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + body;
}

// Three ways over the limit: a declared length, a body ended only by the close, and an error
// status whose body is a JSON string. Each gives the same message, which names the limit as 16
// MiB.
TEST(HttpClient, AnAnswerBeyondTheReplyLimitIsAnErrorNotAHeldBody) {
  const std::string too_long(max_reply_size + 1, 'x');
  for (const std::string& response : {reply(200, too_long, "text/plain"), unframed(too_long),
                                      reply(500, "\"" + too_long + "\"")}) {
    OneShotServer server(response);
    auto req = parse_http_request({{"url", server.url("/big")}, {"responseType", "text"}, {"timeout", 30}});
    try {
      perform_http(req);
      ADD_FAILURE() << "a body of " << too_long.size() << " bytes was taken";
    } catch (const ServiceError& e) {
      EXPECT_EQ(std::string(e.what()), "response of " + server.url("/big") + " is larger than 16 MiB");
    }
  }
  // Up to the limit it is an answer like any other.
  const std::string longest(max_reply_size, 'y');
  OneShotServer server(unframed(longest));
  auto req = parse_http_request({{"url", server.url()}, {"responseType", "text"}, {"timeout", 30}});
  EXPECT_EQ(http_result(req, perform_http(req))["data"].get<std::string>().size(), longest.size());
}

TEST(HttpClient, MalformedArgumentsAreRefused) {
  EXPECT_THROW(parse_http_request(Json::object()), ServiceError);
  // CR LF in a header name or value would start a new header line, so both are refused.
  EXPECT_THROW(parse_http_request({{"url", "http://x/"}, {"headers", {{"a\r\nb", "x"}}}}), ServiceError);
  EXPECT_THROW(parse_http_request({{"url", "http://x/"}, {"headers", {{"a", "x\r\nInjected: 1"}}}}), ServiceError);
  // The client takes C strings: a NUL would cut the URL or a header short.
  EXPECT_THROW(parse_http_request({{"url", std::string("http://x/a\0b", 12)}}), ServiceError);
  EXPECT_THROW(parse_http_request({{"url", "http://x/"}, {"headers", {{"a", std::string("x\0y", 3)}}}}), ServiceError);
  // A negative time-out, a method containing a space and an unknown responseType are each refused.
  EXPECT_THROW(parse_http_request({{"url", "http://x/"}, {"timeout", -1}}), ServiceError);
  EXPECT_THROW(parse_http_request({{"url", "http://x/"}, {"method", "GE T"}}), ServiceError);
  EXPECT_THROW(parse_http_request({{"url", "http://x/"}, {"responseType", "blob"}}), ServiceError);
}

}  // namespace
}  // namespace quorvane::shell
