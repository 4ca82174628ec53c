#include "openssl_check.hpp"

#include <climits>

#include <openssl/err.h>

namespace quorvane::crypto::detail {

std::string take_openssl_errors() {
  std::string text;
  const char* data = nullptr;
  int flags = 0;
  while (unsigned long code = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) {
    char reason[256];
    ERR_error_string_n(code, reason, sizeof reason);
    if (!text.empty()) text += "; ";
    text += reason;
    if ((flags & ERR_TXT_STRING) != 0 && data != nullptr && *data != '\0') {
      text += " (";
      text += data;
      text += ')';
    }
  }
  return text;
}

void throw_openssl_error(std::string_view what) {
  std::string message(what);
  const std::string reasons = take_openssl_errors();
  if (!reasons.empty()) message += ": " + reasons;
  throw CryptoError(message);
}

void throw_input_error(std::string_view message) {
  ERR_clear_error();
  throw CryptoError(std::string(message));
}

int checked_int(std::size_t n, std::string_view what) {
  if (n > static_cast<std::size_t>(INT_MAX)) {
    throw CryptoError(std::string(what) + ": input too large");
  }
  return static_cast<int>(n);
}

}  // namespace quorvane::crypto::detail
