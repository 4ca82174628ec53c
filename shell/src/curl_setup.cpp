#include "quorvane/shell/curl_setup.hpp"

#include <openssl/crypto.h>

#include <mutex>

namespace quorvane::shell {
namespace {

// Transfers run on threads that are never joined (an upload, a page's HTTP
// request). OpenSSL's own exit handler frees its global state while such a
// thread may still use it or be ending, which crashes the exit. Asked for
// before main, ahead of any other use of OpenSSL, this leaves that state to
// the system at exit.
[[maybe_unused]] const bool openssl_left_to_exit =
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

}  // namespace

CURLcode curl_global_setup() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result;
}

std::size_t write_reply_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* body = static_cast<ReplyBody*>(user);
  const std::size_t n = size * count;
  if (n > max_reply_size - body->bytes.size()) {
    body->too_large = true;
    return 0;
  }
  try {
    body->bytes.append(data, n);
  } catch (...) {
    return 0;  // curl reports a write error
  }
  return n;
}

}  // namespace quorvane::shell
