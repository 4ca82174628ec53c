#include <cstdio>

#include "quorvane/crypto/bytes.hpp"
#include "quorvane/text/utf8.hpp"

namespace quorvane::crypto {
namespace {

std::string describe_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x21 && u < 0x7f) return std::string("'") + c + "'";
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02x", u);
  return buf;
}

}  // namespace

std::string to_hex(ByteView bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 0x0f];
  }
  return out;
}

Bytes from_hex(std::string_view hex) {
  if (hex.size() % 2 != 0) {
    throw CryptoError("invalid hex text: odd number of digits (" + std::to_string(hex.size()) + ")");
  }
  Bytes out(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int high = text::hex_digit(hex[2 * i]);
    const int low = text::hex_digit(hex[2 * i + 1]);
    if ((high | low) < 0) {
      const std::size_t at = high < 0 ? 2 * i : 2 * i + 1;
      throw CryptoError("invalid hex text: " + describe_char(hex[at]) + " at position " + std::to_string(at) +
                        " is not a hex digit");
    }
    out[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return out;
}

}  // namespace quorvane::crypto
