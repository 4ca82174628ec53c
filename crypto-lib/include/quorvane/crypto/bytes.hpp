#pragma once
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::crypto {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Every failure of the library: bad hex, bad key, bad cipher text, I/O, OpenSSL.
class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline ByteView as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Lower-case hex out; either case in. Odd length or a non-hex character throws.
std::string to_hex(ByteView bytes);
Bytes from_hex(std::string_view hex);

// Throws CryptoError unless the bytes are valid UTF-8.
std::string utf8_text(Bytes bytes);

}  // namespace quorvane::crypto
