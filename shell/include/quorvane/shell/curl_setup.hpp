#pragma once
#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace quorvane::shell {

// curl_global_init, once for the process; every later call answers the
// result of that one.
CURLcode curl_global_setup();

// The most of an answer's body that is taken in. No real reply comes near it;
// a peer that sends more must not fill the memory of the window's process.
inline constexpr std::size_t max_reply_size = std::size_t{16} << 20;

// An answer's body, up to max_reply_size.
struct ReplyBody {
  std::string bytes;
  bool too_large = false;  // more came, and the transfer was stopped
};

// A CURLOPT_WRITEFUNCTION for a ReplyBody given as CURLOPT_WRITEDATA: stops the
// transfer (CURLE_WRITE_ERROR) once the body would pass max_reply_size.
std::size_t write_reply_body(char* data, std::size_t size, std::size_t count, void* body) noexcept;

}  // namespace quorvane::shell
