#include "quorvane/crypto/bytes.hpp"

namespace quorvane::crypto {
namespace {

// Length of the well-formed sequence at bytes[i], or 0 (overlong forms,
// surrogates and code points above U+10FFFF are ill-formed).
std::size_t sequence_length(const Bytes& b, std::size_t i) {
  const std::uint8_t c = b[i];
  if (c < 0x80) return 1;
  std::size_t len = 0;
  std::uint8_t lo = 0x80, hi = 0xbf;
  if (c >= 0xc2 && c <= 0xdf) {
    len = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    len = 3;
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    len = 4;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    return 0;
  }
  if (b.size() - i < len) return 0;
  if (b[i + 1] < lo || b[i + 1] > hi) return 0;
  for (std::size_t k = 2; k < len; ++k) {
    if (b[i + k] < 0x80 || b[i + k] > 0xbf) return 0;
  }
  return len;
}

}  // namespace

std::string utf8_text(Bytes bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t len = sequence_length(bytes, i);
    if (len == 0) {
      throw CryptoError("data is not valid UTF-8 text (bad byte sequence at offset " +
                        std::to_string(i) + ")");
    }
    i += len;
  }
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace quorvane::crypto
