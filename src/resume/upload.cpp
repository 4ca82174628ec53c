#include "quorvane/resume/upload.hpp"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include "multipart_body.hpp"
#include "quorvane/files/input_file.hpp"
#include "quorvane/shell/curl_setup.hpp"
#include "reply_text.hpp"
#include "quorvane/text/utf8.hpp"
#include "upload_counters.hpp"
#include "upload_transfer.hpp"

namespace quorvane::resume {
namespace {

constexpr long upload_buffer_size = 64 * 1024;  // also the largest file chunk

std::string errno_text(int error) { return std::system_category().message(error); }

bool is_token_char(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

// The body: framing head, the file in chunks as curl asks for them, framing tail.
struct BodyReader {
  int fd = -1;
  MultipartFraming framing;
  std::size_t head_sent = 0;
  std::size_t tail_sent = 0;
  bool file_done = false;
  std::uint64_t running_total = 0;
  std::string read_error;

  static std::size_t copy_from(const std::string& from, std::size_t& sent, char* to,
                               std::size_t room) {
    const std::size_t n = std::min(room, from.size() - sent);
    std::memcpy(to, from.data() + sent, n);
    sent += n;
    return n;
  }

  std::size_t fill(char* buffer, std::size_t room) {
    std::size_t filled = copy_from(framing.head, head_sent, buffer, room);
    if (filled == room) return filled;
    if (!file_done) {
      ssize_t n;
      do {
        n = ::read(fd, buffer + filled, room - filled);
      } while (n < 0 && errno == EINTR);
      if (n < 0) {
        read_error = "error reading the file: " + errno_text(errno);
        return CURL_READFUNC_ABORT;
      }
      if (n > 0) {
        running_total += static_cast<std::uint64_t>(n);
        record_upload_progress(static_cast<std::uint64_t>(n), running_total);
        return filled + static_cast<std::size_t>(n);
      }
      file_done = true;
    }
    return filled + copy_from(framing.tail, tail_sent, buffer + filled, room - filled);
  }
};

// No exception may cross curl's C frames.
std::size_t read_callback(char* buffer, std::size_t size, std::size_t nitems, void* userdata) {
  try {
    return static_cast<BodyReader*>(userdata)->fill(buffer, size * nitems);
  } catch (...) {
    return CURL_READFUNC_ABORT;
  }
}

struct CurlDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
template <typename T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

struct Job {
  UploadSettings settings;
  std::string url;
  std::string filename;
  Headers headers;
  std::function<void(Json)> resolve;
  BodyReader body;

  Job() = default;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  ~Job() {
    if (body.fd >= 0) ::close(body.fd);
  }
};

std::string transfer_error(CURLcode code, const char* detail) {
  std::string text = curl_easy_strerror(code);
  if (detail != nullptr && *detail != '\0') text += std::string(": ") + detail;
  return text;
}

Json run_transfer(Job& job) {
  for (const auto& [name, value] : job.headers) {
    if (auto error = header_error(name, value)) return connection_error_reply(*error);
  }
  if (const CURLcode init = shell::curl_global_setup(); init != CURLE_OK) {
    return connection_error_reply(transfer_error(init, nullptr));
  }
  // curl would see the URL cut at a NUL and send to the shorter one.
  if (files::holds_nul(job.url)) return connection_error_reply("invalid URL: it holds a NUL character");
  CurlPtr<CURLU> url(curl_url());
  CurlPtr<CURL> easy(curl_easy_init());
  if (!url || !easy) return connection_error_reply("the HTTP client could not be set up");
  // No scheme guessing: the text must be an absolute URL.
  if (const CURLUcode rc = curl_url_set(url.get(), CURLUPART_URL, job.url.c_str(), 0);
      rc != CURLUE_OK) {
    return connection_error_reply(std::string("invalid URL: ") + curl_url_strerror(rc));
  }

  job.body.framing = multipart_framing(make_boundary(), job.filename);
  curl_slist* raw_list = nullptr;
  const auto append = [&raw_list](const std::string& line) {
    curl_slist* next = curl_slist_append(raw_list, line.c_str());
    if (next == nullptr) return false;
    raw_list = next;
    return true;
  };
  bool listed = append("Content-Type: " + job.body.framing.content_type()) &&
                append("Transfer-Encoding: chunked") &&
                append("Expect:");  // no 100-continue round trip
  for (const auto& [name, value] : job.headers) {
    // "Name:" would delete the header; "Name;" sends it with an empty value.
    listed = listed && append(value.empty() ? name + ";" : name + ": " + value);
  }
  CurlPtr<curl_slist> header_list(raw_list);
  if (!listed) return connection_error_reply("out of memory building the request headers");

  char error_buffer[CURL_ERROR_SIZE] = {};
  shell::ReplyBody answer;
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  curl_easy_setopt(h, CURLOPT_CURLU, url.get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(job.settings.time_limit.count()));
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(h, CURLOPT_READFUNCTION, read_callback);
  curl_easy_setopt(h, CURLOPT_READDATA, &job.body);
  curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, upload_buffer_size);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, shell::write_reply_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);

  const CURLcode code = curl_easy_perform(h);
  if (answer.too_large) {
    return connection_error_reply("the answer is larger than " + std::to_string(shell::max_reply_size >> 20) +
                                  " MiB");
  }
  if (code != CURLE_OK) {
    if (code == CURLE_ABORTED_BY_CALLBACK && !job.body.read_error.empty()) {
      return connection_error_reply(job.body.read_error);
    }
    return connection_error_reply(transfer_error(code, error_buffer));
  }

  const char* content_type = nullptr;
  curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type);
  return decode_upload_reply(answer.bytes, content_type ? content_type : "");
}

void run_job(const std::shared_ptr<Job>& job) {
  Json reply;
  try {
    reply = run_transfer(*job);
  } catch (const std::exception& error) {
    reply = connection_error_reply(error.what());
  }
  job->resolve(std::move(reply));
}

}  // namespace

Json connection_error_reply(const std::string& error) {
  Json reply = Json::object();
  reply["ret"] = "err";
  reply["code"] = 700;
  reply["message"] = "上传过程中出现连接错误。";
  reply["data"] = Json::object({{"error", text::to_valid_utf8(error)}});
  return reply;
}

Json decode_upload_reply(std::string_view body, std::string_view content_type) {
  const std::string text = decode_reply_text(body, content_type);
  // An answer that arrived but is no JSON we take in (malformed, nested too
  // deep, a number beyond a double) is the malformed-reply form.
  try {
    return parse_json(text);
  } catch (const Json::exception& error) {
    return format_error_reply(error.what(), text);
  }
}

Json format_error_reply(const std::string& error, const std::string& raw) {
  Json reply = Json::object();
  reply["ret"] = "err";
  reply["code"] = 600;
  reply["message"] = "返回的结果格式不正确。";
  Json data = Json::object();
  // The parser quotes the bytes it stopped at, which can cut a UTF-8 sequence.
  data["error"] = text::to_valid_utf8(error);
  data["raw"] = text::to_valid_utf8(raw);
  reply["data"] = std::move(data);
  return reply;
}

std::optional<std::string> header_error(std::string_view name, std::string_view value) {
  if (name.empty()) return "invalid HTTP header name: it is empty";
  for (const char c : name) {
    if (!is_token_char(static_cast<unsigned char>(c))) {
      return "invalid HTTP header name: \"" + std::string(name) + "\"";
    }
  }
  for (const char c : value) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b == 0x7F) {
      return "invalid HTTP header value for \"" + std::string(name) + "\"";
    }
  }
  return std::nullopt;
}

void upload_file_with(const UploadSettings& settings, std::string url, std::string filename,
                      Headers headers, std::function<void(Json)> resolve,
                      std::function<void(std::string)> reject) {
  auto job = std::make_shared<Job>();
  std::uint64_t size = 0;
  try {
    // Never waits on a FIFO or device: only a regular file is sent.
    files::InputFile file(filename);
    size = file.size();
    job->body.fd = file.release();
  } catch (const files::ReadError& error) {
    reject("cannot upload " + filename + ": " + error.what());
    return;
  }
  start_upload_counters(size);

  job->settings = settings;
  job->url = std::move(url);
  job->filename = std::move(filename);
  job->headers = std::move(headers);
  job->resolve = std::move(resolve);
  // The transfer waits on the network on a thread of its own, not on a
  // worker of the command pool.
  try {
    std::thread(run_job, job).detach();
  } catch (const std::system_error& error) {
    job->resolve(connection_error_reply(std::string("cannot start the upload: ") + error.what()));
  }
}

void upload_file(std::string url, std::string filename, Headers headers,
                 std::function<void(Json)> resolve, std::function<void(std::string)> reject) {
  upload_file_with(UploadSettings{}, std::move(url), std::move(filename), std::move(headers),
                   std::move(resolve), std::move(reject));
}

}  // namespace quorvane::resume
