// The fake must parse what a real client sends, or the upload tests prove nothing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "multipart_parser.hpp"
#include "quorvane/fakes/fake_receiver.hpp"

namespace quorvane::fakes {
namespace {

// Sends the request in slices of piece bytes, so the receiver must put it back together. It then
// reads until the receiver half-closes after its reply.
std::string exchange(std::uint16_t port, const std::string& request, std::size_t piece) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (std::size_t at = 0; at < request.size(); at += piece) {
    const auto part = request.substr(at, piece);
    EXPECT_EQ(::send(fd, part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
  }
  std::string answer;
  char buffer[4096];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return answer;
}

// Chunk sizes are written in hex. A 12-byte body with chunk 5 gives sizes 5, 5 and 2, then
// "0\r\n\r\n" ends the body.
std::string chunked(const std::string& body, std::size_t chunk) {
  std::string out;
  char size[32];
  for (std::size_t at = 0; at < body.size(); at += chunk) {
    const auto part = body.substr(at, chunk);
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

// The filename holds quoted-pair escapes, and the body holds lines that start with "--Xy" but are
// not the boundary "--XyZ". The part must survive both.
const std::string kBody =
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"file\"; filename=\"C:\\\\a\\\"b;c.txt\"\r\n"
    "Content-Type: appication/octet-stream\r\n"
    "\r\n"
    "line one\r\n--XyNot quite\r\n--Xy"
    "\r\n--XyZ--\r\n";

TEST(FakeReceiver, DecodesChunkedMultipartSentInOddPieces) {
  // A piece size of 4096 is larger than the request, so the whole request goes in one send.
  for (const std::size_t piece : {1u, 7u, 4096u}) {
    FakeReceiver receiver;
    const std::string request =
        "POST /receiver/abc/upload HTTP/1.1\r\nHost: x\r\n"
        "Content-Type: multipart/form-data; boundary=XyZ\r\n"
        "Transfer-Encoding: chunked\r\nhid: 42\r\n\r\n" +
        chunked(kBody, 5);
    const std::string answer = exchange(receiver.port(), request, piece);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    ASSERT_TRUE(receiver.wait_for_requests(1, std::chrono::seconds(5)));
    const auto got = receiver.requests().at(0);
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/receiver/abc/upload");
    EXPECT_TRUE(got.chunked);
    // The header was sent as "hid", so this checks that lookup ignores case.
    EXPECT_EQ(got.header("HID"), "42");
    EXPECT_TRUE(got.multipart_complete) << got.problem;
    ASSERT_EQ(got.parts.size(), 1u);
    EXPECT_EQ(got.parts[0].name, "file");
    EXPECT_EQ(got.parts[0].filename_raw, "C:\\\\a\\\"b;c.txt");
    EXPECT_EQ(got.parts[0].filename, "C:\\a\"b;c.txt");
    EXPECT_EQ(got.parts[0].header("content-type"), "appication/octet-stream");
    EXPECT_EQ(got.parts[0].body, "line one\r\n--XyNot quite\r\n--Xy");
    EXPECT_EQ(got.parts[0].size, got.parts[0].body.size());
  }
}

TEST(FakeReceiver, ReadsContentLengthBodiesAndAnswersTheConfiguredReply) {
  ReceiverOptions options;
  // The reply body is two non-UTF-8 bytes, which must come back unchanged as the last two bytes of
  // the answer.
  options.reply = {500, "text/plain; charset=gbk", "\xB3\xC9"};
  FakeReceiver receiver(options);
  // Here the boundary parameter is quoted, unlike in the chunked test.
  const std::string request =
      "POST / HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=\"XyZ\"\r\n"
      "Content-Length: " + std::to_string(kBody.size()) + "\r\n\r\n" + kBody;
  const std::string answer = exchange(receiver.port(), request, 100);
  EXPECT_NE(answer.find("HTTP/1.1 500 "), std::string::npos);
  EXPECT_NE(answer.find("Content-Type: text/plain; charset=gbk\r\n"), std::string::npos);
  EXPECT_EQ(answer.substr(answer.size() - 2), "\xB3\xC9");
  ASSERT_TRUE(receiver.wait_for_requests(1, std::chrono::seconds(5)));
  EXPECT_FALSE(receiver.requests()[0].chunked);
  EXPECT_TRUE(receiver.requests()[0].multipart_complete);
}

TEST(FakeMultipartParser, ReportsATruncatedBodyAsIncomplete) {
  MultipartParser parser("XyZ", true);
  // The closing line "\r\n--XyZ--\r\n" is 11 bytes. Cutting 9 keeps only its leading CRLF, so the
  // end is never seen, yet the part is still returned.
  parser.feed(kBody.substr(0, kBody.size() - 9));
  EXPECT_FALSE(parser.complete());
  const auto parts = parser.take_parts();
  ASSERT_EQ(parts.size(), 1u);
}

TEST(FakeMultipartParser, CountsWithoutKeepingBodies) {
  MultipartParser parser("XyZ", false);
  // Feeding one byte at a time forces the parser to match the boundary across calls.
  for (const char c : kBody) parser.feed(std::string_view(&c, 1));
  EXPECT_TRUE(parser.complete());
  const auto parts = parser.take_parts();
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_TRUE(parts[0].body.empty());
  EXPECT_EQ(parts[0].size, std::string("line one\r\n--XyNot quite\r\n--Xy").size());
}

}  // namespace
}  // namespace quorvane::fakes
