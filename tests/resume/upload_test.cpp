/*
 * Tests upload_file_with against a local FakeReceiver. Each test starts an upload through Upload,
 * which shares an Outcome with both callbacks, then waits on its promise for the first callback.
 * The checks cover the wire form of the chunked multipart request, decoding and parsing of the
 * answer, the code 600 and 700 error replies, rejections for unreadable files, header validation
 * through header_error, and the counters read by query_upload_progress. Those counters are
 * process-wide, so each test that checks them reads them right after its own upload.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "quorvane/fakes/fake_receiver.hpp"
#include "quorvane/resume/upload.hpp"
#include "quorvane/shell/curl_setup.hpp"
#include "upload_transfer.hpp"

namespace quorvane::resume {
namespace {

namespace fs = std::filesystem;
using fakes::Behaviour;
using fakes::FakeReceiver;
using fakes::ReceiverOptions;
using fakes::Reply;
using namespace std::chrono_literals;

// Expected message texts of the two error replies: code 700 for connection failures and code 600
// for answers that are not accepted JSON.
const std::string kConnectionMessage = "上传过程中出现连接错误。";
const std::string kFormatMessage = "返回的结果格式不正确。";

// Loopback requests must not go through a proxy named in the environment.
const bool kNoProxy = [] {
  // The lambda runs during static initialization, before any test, so every upload in this file
  // sees no proxy settings; kNoProxy exists only to force that run.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY"}) {
    ::unsetenv(name);
  }
  return true;
}();

// Set by every Upload::start, so ProgressIsZeroBeforeAnyUpload can tell whether the counters may
// already have moved.
bool uploaded_in_this_process = false;

// For example, nested(3) is "[[[]]]", arrays nested three deep.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Shared by the test and both callbacks under mutex. calls counts every callback, but only the
// first stores its result and fulfils done, because a second set_value on the promise would throw.
struct Outcome {
  std::mutex mutex;
  int calls = 0;
  std::optional<Json> reply;
  std::optional<std::string> rejection;
  std::promise<void> done;
};

struct Upload {
  // Each callback holds its own shared_ptr copy, so the Outcome stays alive even if a callback
  // runs after the Upload is gone.
  std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
  // Declared after outcome so that outcome is already set when its future is taken; swapping the
  // two members would dereference an empty pointer.
  std::future<void> finished = outcome->done.get_future();

  // UploadSettings{20s} sets the answer time limit, as the 400ms case further down shows by timing
  // out.
  void start(const std::string& url, const std::string& filename, Headers headers = {},
             UploadSettings settings = {20s}) {
    uploaded_in_this_process = true;
    auto out = outcome;
    upload_file_with(
        settings, url, filename, std::move(headers),
        [out](Json reply) {
          std::lock_guard lock(out->mutex);
          // Counting before the check means a second callback is still recorded, so wait_reply's
          // check on calls catches it if it arrived in time.
          if (++out->calls == 1) {
            out->reply = std::move(reply);
            out->done.set_value();
          }
        },
        [out](std::string why) {
          std::lock_guard lock(out->mutex);
          if (++out->calls == 1) {
            out->rejection = std::move(why);
            out->done.set_value();
          }
        });
  }
  bool finished_within(std::chrono::milliseconds limit) {
    // With a zero limit this only reports whether a callback has already run.
    return finished.wait_for(limit) == std::future_status::ready;
  }
  Json wait_reply() {
    // The 30-second wait exceeds the default 20-second limit, so a stuck upload ends with its own
    // timeout reply before this gives up.
    EXPECT_TRUE(finished_within(30s));
    std::lock_guard lock(outcome->mutex);
    EXPECT_EQ(outcome->calls, 1);
    // gtest evaluates the streamed message only on failure, so *rejection is dereferenced only
    // when a rejection exists.
    EXPECT_FALSE(outcome->rejection) << *outcome->rejection;
    // When no reply arrived, a null Json is returned, and the callers' comparisons fail instead of
    // throwing.
    return outcome->reply.value_or(Json());
  }
};

// Starts one upload and blocks until its reply, failing the test if the upload is rejected.
Json upload_once(const std::string& url, const std::string& filename, Headers headers = {},
                 UploadSettings settings = {20s}) {
  Upload upload;
  upload.start(url, filename, std::move(headers), settings);
  return upload.wait_reply();
}

ReceiverOptions answering(Reply reply) {
  ReceiverOptions options;
  options.reply = std::move(reply);
  return options;
}

// reset_after_bytes defaults to zero for behaviours that need no byte count.
ReceiverOptions behaving(Behaviour behaviour, std::uint64_t reset_after_bytes = 0) {
  ReceiverOptions options;
  options.behaviour = behaviour;
  options.reset_after_bytes = reset_after_bytes;
  return options;
}

void expect_connection_error(const Json& reply) {
  // rfind at position 0 tests a prefix, so this also pins the member order ret, code, message at
  // the start of the dump.
  EXPECT_EQ(reply.dump().rfind(R"({"ret":"err","code":700,"message":")", 0), 0u) << reply.dump();
  EXPECT_EQ(reply.value("message", ""), kConnectionMessage);
  ASSERT_TRUE(reply.contains("data"));
  // data must hold exactly one member, a non-empty error text.
  EXPECT_EQ(reply["data"].size(), 1u);
  EXPECT_FALSE(reply["data"].value("error", "").empty());
}

class ResumeUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep each test's files apart, and leftovers are cleared first.
    dir_ = fs::temp_directory_path() /
           ("qv-upload-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string make_file(const std::string& name, std::size_t size) {
    std::string bytes(size, '\0');
    // Seeding by size makes equal sizes give equal bytes; the bytes are kept in contents_ for
    // comparison with what the receiver got.
    std::mt19937 random(static_cast<unsigned>(size));
    for (auto& b : bytes) b = static_cast<char>(random());
    const auto path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    contents_[path] = bytes;
    return path;
  }
  // operator[] yields an empty string for a path make_file never created.
  const std::string& contents(const std::string& path) { return contents_[path]; }

  fs::path dir_;
  std::map<std::string, std::string> contents_;
};

// The counters live for the whole process: this holds only before its first upload.
TEST_F(ResumeUpload, ProgressIsZeroBeforeAnyUpload) {
  // The flag covers uploads started through Upload in this process; once it is set, zero can no
  // longer be expected.
  if (uploaded_in_this_process) GTEST_SKIP() << "this process has uploaded already";
  EXPECT_EQ(query_upload_progress().dump(), R"({"progress":0,"total":0})");
}

TEST_F(ResumeUpload, SendsOneChunkedPartWithThePathTheTypeAndTheHeaders) {
  // The members are deliberately not in alphabetical order, so the dump comparison shows whether
  // member order survives.
  FakeReceiver receiver(answering(
      {200, "application/json", R"({"ret":"ok","code":200,"data":{"z":1,"a":[true,null]}})"}));
  const auto path = make_file("0123456789abcdef0123456789abcdef", 300'001);
  const Json reply = upload_once(receiver.url("/receiver/0123/upload"), path,
                                 {{"client-id", "c1d"}, {"hid", "a-b-c"}});
  // Passed on unchanged, member order included.
  EXPECT_EQ(reply.dump(), R"({"ret":"ok","code":200,"data":{"z":1,"a":[true,null]}})");

  ASSERT_EQ(receiver.requests().size(), 1u);
  const auto request = receiver.requests()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, "/receiver/0123/upload");
  EXPECT_EQ(request.version, "HTTP/1.1");
  // The body goes out with chunked transfer encoding, so no Content-Length is sent, and no Expect
  // header is added.
  EXPECT_TRUE(request.chunked);
  EXPECT_EQ(request.header_count("content-length"), 0u);
  EXPECT_EQ(request.header_count("expect"), 0u);
  // The boundary named in Content-Type must be the one the receiver found in the body, and at
  // least 16 characters long.
  EXPECT_EQ(request.header("content-type"), "multipart/form-data; boundary=" + request.boundary);
  EXPECT_GE(request.boundary.size(), 16u);
  EXPECT_EQ(request.header("client-id"), "c1d");
  EXPECT_EQ(request.header("hid"), "a-b-c");
  EXPECT_TRUE(request.multipart_complete) << request.problem;
  ASSERT_EQ(request.parts.size(), 1u);
  const auto& part = request.parts[0];
  EXPECT_EQ(part.disposition, "form-data");
  EXPECT_EQ(part.name, "file");
  // The filename parameter carries the whole path, not just the last name.
  EXPECT_EQ(part.filename_raw, path);
  // Exactly two part headers: Content-Disposition first, then a Content-Type whose value must
  // match this string letter for letter.
  ASSERT_EQ(part.headers.size(), 2u);
  EXPECT_EQ(part.headers[0].first, "Content-Disposition");
  EXPECT_EQ(part.headers[1], (std::pair<std::string, std::string>{"Content-Type",
                                                                   "appication/octet-stream"}));
  // EXPECT_TRUE avoids printing 300 KB of bytes on a mismatch.
  EXPECT_TRUE(part.body == contents(path)) << "the part body differs from the file";

  // After the upload, both counters stand at the file size.
  EXPECT_EQ(query_upload_progress().dump(), R"({"progress":300001,"total":300001})");
}

TEST_F(ResumeUpload, EachRequestGetsItsOwnBoundary) {
  FakeReceiver receiver;
  const auto path = make_file("f", 10);
  upload_once(receiver.url(), path);
  upload_once(receiver.url(), path);
  const auto requests = receiver.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Each request must get a new boundary, even for the same file.
  EXPECT_NE(requests[0].boundary, requests[1].boundary);
}

TEST_F(ResumeUpload, EscapesTheFilenameParameter) {
  FakeReceiver receiver;
  struct Case {
    std::string name;
    std::string sent;  // as it must appear between the quotes
  };
  // Backslashes and double quotes get a backslash before them, CR and LF become %0D and %0A, and
  // all other bytes, spaces and semicolons included, pass through unchanged.
  const std::vector<Case> cases = {
      {R"(C:\Users\cand\Documents\abc)", R"(C:\\Users\\cand\\Documents\\abc)"},
      {"say \"hi\"", R"(say \"hi\")"},
      {"line\nbreak\rhere", "line%0Abreak%0Dhere"},
      {"名字 with spaces;semi", "名字 with spaces;semi"},
  };
  for (const auto& c : cases) {
    const auto path = make_file(c.name, 3);
    upload_once(receiver.url(), path);
    const auto requests = receiver.requests();
    ASSERT_FALSE(requests.empty());
    const auto& request = requests.back();
    EXPECT_TRUE(request.multipart_complete) << c.name << ": " << request.problem;
    ASSERT_EQ(request.parts.size(), 1u);
    // Because the whole path is sent, the expected value is the folder, a slash and the escaped
    // name.
    EXPECT_EQ(request.parts[0].filename_raw, dir_.string() + "/" + c.sent) << c.name;
    EXPECT_EQ(request.parts[0].name, "file");
    EXPECT_EQ(request.parts[0].header("content-type"), "appication/octet-stream");
  }
}

TEST_F(ResumeUpload, AnEmptyFileGoesOutAsAnEmptyPart) {
  FakeReceiver receiver;
  // The 5000-byte upload makes the counters non-zero first. The empty upload must then reset both
  // to 0, showing they describe only the latest upload.
  make_file("big", 5000);
  upload_once(receiver.url(), (dir_ / "big").string());
  const auto path = make_file("empty", 0);
  upload_once(receiver.url(), path);
  const auto request = receiver.requests().back();
  EXPECT_TRUE(request.multipart_complete);
  ASSERT_EQ(request.parts.size(), 1u);
  EXPECT_EQ(request.parts[0].size, 0u);
  EXPECT_EQ(query_upload_progress().dump(), R"({"progress":0,"total":0})");
}

TEST_F(ResumeUpload, DecodesAndParsesTheAnswer) {
  struct Case {
    const char* what;
    Reply reply;
    std::string expected;  // the UploadReply; "" when only its form is checked
  };
  // A 500 status does not change how the body is handled: a JSON body still comes back as the
  // reply. Since dump output is compared, white space is normalised away. A byte order mark wins
  // over any charset, and nesting exactly max_json_depth deep is still accepted.
  const std::vector<Case> cases = {
      {"status 500 with JSON", {500, "application/json", R"({"ret":"err","code":5})"},
       R"({"ret":"err","code":5})"},
      {"white space around", {200, "application/json", " \r\n [1, 2]\n"}, "[1,2]"},
      {"gbk charset", {200, "application/json; charset=gbk", "{\"m\":\"\xB3\xC9\xB9\xA6\"}"},
       R"({"m":"成功"})"},
      {"quoted GB2312 charset", {200, "text/plain; Charset=\"GB2312\"", "\"\xD6\xD0\""},
       R"("中")"},
      {"no charset is UTF-8", {200, "application/json", "\"\xE4\xB8\xAD\""}, R"("中")"},
      {"unknown charset is UTF-8", {200, "application/json; charset=x-nothing", "\"\xE4\xB8\xAD\""},
       R"("中")"},
      {"malformed UTF-8", {200, "", "\"a\xFF" "b\xE4\xB8\""}, "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\""},
      {"UTF-8 BOM beats the charset", {200, "text/plain; charset=gbk", "\xEF\xBB\xBF\"\xE4\xB8\xAD\""},
       R"("中")"},
      {"UTF-16LE BOM", {200, "", std::string("\xFF\xFE\"\0-N\"\0", 8)}, R"("中")"},
      {"UTF-16BE BOM", {200, "", std::string("\xFE\xFF\0\"N-\0\"", 8)}, R"("中")"},
      {"nesting at the limit", {200, "application/json", nested(max_json_depth)}, nested(max_json_depth)},
  };
  for (const auto& c : cases) {
    FakeReceiver receiver(answering(c.reply));
    const Json reply = upload_once(receiver.url(), make_file("f", 100));
    EXPECT_EQ(reply.dump(), c.expected) << c.what;
  }
}

TEST_F(ResumeUpload, AnAnswerThatIsNotJsonGivesCode600WithTheText) {
  // Nesting beyond the limit (closed or not) and a number beyond a double are
  // answers that arrived but are no JSON we take in.
  for (const std::string& body :
       std::vector<std::string>{"Ok", "", "{\"a\":", "\xB3\xC9", "1e400", "[1e400]", std::string(100'000, '['),
                                nested(max_json_depth + 1), nested(100'000)}) {
    // Every body is declared as GBK, so raw holds the decoded answer: the bytes \xB3\xC9 come back
    // as 成, and every other body is ASCII and comes back unchanged.
    FakeReceiver receiver(answering({200, "text/plain; charset=gbk", body}));
    const Json reply = upload_once(receiver.url(), make_file("f", 10));
    ASSERT_TRUE(reply.is_object());
    EXPECT_EQ(reply.dump().rfind(R"({"ret":"err","code":600,"message":")", 0), 0u) << reply.dump();
    EXPECT_EQ(reply["message"], kFormatMessage);
    // data has exactly two members, error first and raw after it.
    ASSERT_EQ(reply["data"].size(), 2u);
    EXPECT_EQ(reply["data"].begin().key(), "error");
    EXPECT_FALSE(reply["data"]["error"].get<std::string>().empty());
    const std::string expected_raw = body == "\xB3\xC9" ? "成" : body;
    EXPECT_EQ(reply["data"]["raw"], expected_raw);
  }
}

TEST_F(ResumeUpload, AnAnswerBeyondTheReplyLimitGivesCode700) {
  // JSON or not, an answer this long is not read to its end.
  for (const std::string& body : {"\"" + std::string(shell::max_reply_size, 'm') + "\"",
                                  std::string(shell::max_reply_size + 1, '[')}) {
    // The first body is max_reply_size + 2 bytes with its quotes and the second max_reply_size +
    // 1; both are over the limit, and the 500 status plays no part.
    FakeReceiver receiver(answering({500, "application/json", body}));
    const Json reply = upload_once(receiver.url(), make_file("f", 10));
    expect_connection_error(reply);
    EXPECT_EQ(reply["data"]["error"], "the answer is larger than 16 MiB");
  }
  // Up to the limit it is an answer like any other.
  const std::string longest = "\"" + std::string(shell::max_reply_size - 2, 'm') + "\"";
  // longest is exactly max_reply_size bytes, two quotes around max_reply_size - 2 letters, so a
  // body of exactly the limit is accepted.
  FakeReceiver receiver(answering({200, "application/json", longest}));
  const Json reply = upload_once(receiver.url(), make_file("f", 10));
  ASSERT_TRUE(reply.is_string()) << reply.dump().substr(0, 200);
  EXPECT_EQ(reply.get<std::string>().size(), shell::max_reply_size - 2);
}

TEST_F(ResumeUpload, AConnectionResetMidBodyGivesCode700) {
  // The receiver drops the connection after 200,000 bytes of a 4 MiB body.
  FakeReceiver receiver(behaving(Behaviour::reset_mid_body, 200'000));
  const auto path = make_file("f", 4 << 20);
  const Json reply = upload_once(receiver.url(), path);
  expect_connection_error(reply);
  // total is set to the file size even though the send broke off; progress is left unchecked.
  EXPECT_EQ(query_upload_progress()["total"], 4 << 20);
}

TEST_F(ResumeUpload, NoAnswerWithinTheTimeLimitGivesCode700) {
  FakeReceiver receiver(behaving(Behaviour::no_answer));
  const auto path = make_file("f", 50'000);
  Upload upload;
  // A 400 ms limit against a receiver that never answers.
  upload.start(receiver.url(), path, {}, {400ms});
  // The call returned before any answer could exist: the wait is not on this thread.
  EXPECT_FALSE(upload.finished_within(0ms));
  const Json reply = upload.wait_reply();
  expect_connection_error(reply);
  // The error text must mention a timeout; matching "imeout" accepts either capitalisation.
  EXPECT_NE(reply["data"]["error"].get<std::string>().find("imeout"), std::string::npos)
      << reply.dump();
  // The body had been sent whole; only the answer was late.
  ASSERT_TRUE(receiver.wait_for_requests(1, 5s));
  EXPECT_TRUE(receiver.requests()[0].multipart_complete);
  // Progress reached all 50,000 bytes before the timeout.
  EXPECT_EQ(query_upload_progress().dump(), R"({"progress":50000,"total":50000})");
}

TEST_F(ResumeUpload, BadAddressesAndHeadersGiveCode700AfterTheCountersAreSet) {
  FakeReceiver receiver;
  int closed_port = 0;
  {
    FakeReceiver gone;
    closed_port = gone.port();
  }
  // Malformed URLs, an unsupported scheme, that port, and bad or line-injecting headers: each must
  // give code 700.
  const struct {
    std::string url;
    Headers headers;
  } cases[] = {
      {"not a url", {}},
      {"receiver/abc/upload", {}},
      {"ftp://127.0.0.1/x", {}},
      {"http://127.0.0.1:" + std::to_string(closed_port) + "/", {}},
      {receiver.url(), {{"bad name", "x"}}},
      {receiver.url(), {{"", "x"}}},
      {receiver.url(), {{"hid", "a\r\nInjected: 1"}}},
  };
  // Each case uses a file one byte larger, so total proves the counter was set by that very call,
  // while progress stays 0.
  std::size_t size = 1000;
  for (const auto& c : cases) {
    const auto path = make_file("f" + std::to_string(size), size);
    const Json reply = upload_once(c.url, path, c.headers);
    expect_connection_error(reply);
    EXPECT_EQ(query_upload_progress().dump(),
              R"({"progress":0,"total":)" + std::to_string(size) + "}")
        << c.url;
    ++size;
  }
  // No case may reach the live receiver, so the header checks happen before any connection.
  EXPECT_TRUE(receiver.requests().empty()) << "a request with a bad header went out";
}

TEST_F(ResumeUpload, EmptyHeaderValuesAreSent) {
  FakeReceiver receiver;
  upload_once(receiver.url(), make_file("f", 1), {{"hid", ""}});
  ASSERT_EQ(receiver.requests().size(), 1u);
  // An empty value is valid and is sent as is.
  EXPECT_EQ(receiver.requests()[0].header("hid"), "");
}

TEST_F(ResumeUpload, ATabInsideAHeaderValueIsSent) {
  FakeReceiver receiver;
  upload_once(receiver.url(), make_file("f", 1), {{"hid", "a\tb c"}});
  ASSERT_EQ(receiver.requests().size(), 1u);
  // A tab inside a value is allowed and is passed through unchanged.
  EXPECT_EQ(receiver.requests()[0].header("hid"), "a\tb c");
}

// Names are tokens; values are visible characters, spaces, tabs and bytes from 0x80 up.
TEST(ResumeUploadHeaders, RefusedExactlyWhereHttpRefuses) {
  const struct {
    std::string name;
    std::string value;
    bool allowed;
  } cases[] = {
      {"hid", "a-b-c", true},
      {"hid", "a\tb", true},
      {"hid", "a b", true},
      {"hid", "", true},
      {"hid", "\xE4\xB8\xAD\xFF", true},
      {"hid", "~!\"(),/:;<=>?@[\\]{}", true},
      {"x-A1!#$%&'*+-.^_`|~", "v", true},
      {"hid", "a\rb", false},
      {"hid", "a\nb", false},
      {"hid", std::string("a\0b", 3), false},
      {"hid", "a\x1F", false},
      {"hid", "a\x7F", false},
      {"", "v", false},
      {"bad name", "v", false},
      {"a:b", "v", false},
      {"a\tb", "v", false},
      {"a(b)", "v", false},
      {"\xE5\x90\x8D", "v", false},
  };
  for (const auto& c : cases) {
    // allowed says whether header_error must return no error at all.
    const auto error = header_error(c.name, c.value);
    EXPECT_EQ(!error.has_value(), c.allowed) << "name \"" << c.name << "\" value \"" << c.value << "\"";
    if (error) {
      // A refusal must name the header; for the empty name, find of an empty string always
      // succeeds.
      EXPECT_NE(error->find(c.name), std::string::npos) << *error;
    }
  }
}

TEST_F(ResumeUpload, AFileThatCannotBeReadIsRejectedAndTheCountersStay) {
  FakeReceiver receiver;
  // A 77-byte upload sets the counters first.
  upload_once(receiver.url(), make_file("f", 77));
  // A missing path and a folder both go to the rejection callback rather than a reply, and the
  // message must contain the path.
  for (const std::string& path : {(dir_ / "missing").string(), dir_.string()}) {
    Upload upload;
    upload.start(receiver.url(), path);
    ASSERT_TRUE(upload.finished_within(5s));
    std::lock_guard lock(upload.outcome->mutex);
    EXPECT_EQ(upload.outcome->calls, 1);
    ASSERT_TRUE(upload.outcome->rejection) << path;
    EXPECT_NE(upload.outcome->rejection->find(path), std::string::npos);
  }
  // The counters still show the 77-byte upload and only that request reached the receiver, so the
  // file is checked before the counters change or any connection is made.
  EXPECT_EQ(query_upload_progress().dump(), R"({"progress":77,"total":77})");
  EXPECT_EQ(receiver.requests().size(), 1u);
}

TEST_F(ResumeUpload, AReadErrorWhileSendingGivesCode700) {
  // A regular file whose read fails: the first page of this process's memory.
  FakeReceiver receiver;
  // The error text must name reading the file as the cause, which sets it apart from network
  // failures that also give code 700.
  const Json reply = upload_once(receiver.url(), "/proc/self/mem");
  expect_connection_error(reply);
  EXPECT_NE(reply["data"]["error"].get<std::string>().find("reading the file"), std::string::npos)
      << reply.dump();
}

TEST_F(ResumeUpload, ProgressRisesChunkByChunkAgainstASlowReader) {
  ReceiverOptions slow;
  // 16 KiB reads with 2 ms pauses and a 16 KiB receive buffer let the receiver take about 8 MiB
  // per second at most. The 12 MiB body then needs 768 reads, over a second and a half, so many
  // values can be sampled, and bodies are not kept in memory.
  slow.read_size = 16 * 1024;
  slow.read_pause = 2ms;
  slow.receive_buffer = 16 * 1024;
  slow.keep_bodies = false;
  FakeReceiver receiver(slow);
  const std::size_t size = 12 << 20;
  const auto path = make_file("f", size);
  Upload upload;
  upload.start(receiver.url(), path);
  std::vector<std::uint64_t> seen;
  // Polls every millisecond while the upload runs and records each value only when it changes.
  while (!upload.finished_within(1ms)) {
    const Json progress = query_upload_progress();
    // total is the file size in every sample.
    EXPECT_EQ(progress["total"], size);
    const auto value = progress["progress"].get<std::uint64_t>();
    if (seen.empty() || seen.back() != value) seen.push_back(value);
  }
  upload.wait_reply();
  // Progress never goes back between samples.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  const auto between = std::count_if(seen.begin(), seen.end(),
                                     [&](std::uint64_t v) { return v > 0 && v < size; });
  // At least ten values strictly between 0 and the full size show that progress rises with each
  // chunk rather than jumping at the end.
  EXPECT_GE(between, 10) << "progress was seen at only " << seen.size() << " values";
  EXPECT_EQ(query_upload_progress()["progress"], size);
  const auto request = receiver.requests().at(0);
  ASSERT_EQ(request.parts.size(), 1u);
  // The receiver still counts the full part size even though it keeps no body.
  EXPECT_EQ(request.parts[0].size, size);
}

}  // namespace
}  // namespace quorvane::resume
