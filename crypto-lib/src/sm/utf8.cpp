/*
 * Turns decrypted bytes into a std::string, refusing anything that is not well-formed UTF-8 and
 * reporting the offset of the first bad sequence.
 */
#include "quorvane/crypto/bytes.hpp"
#include "quorvane/text/utf8.hpp"

namespace quorvane::crypto {

std::string utf8_text(Bytes bytes) {
  std::string text(bytes.begin(), bytes.end());
  if (auto bad = text::first_invalid_utf8(text)) {
    throw CryptoError("data is not valid UTF-8 text (bad byte sequence at offset " +
                      std::to_string(*bad) + ")");
  }
  return text;
}

}  // namespace quorvane::crypto
