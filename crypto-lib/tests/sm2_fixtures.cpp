/*
 * Builds test inputs without the library under test. The helpers are a padded standard Base64
 * encoder, PEM text wrapped at 64 characters, and DER keys made by joining fixed hex prefixes to
 * the given hex.
 */
#include "sm2_fixtures.hpp"

namespace quorvane::crypto::testing {

std::string base64(ByteView bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // n is the number of bytes left in this group, 1 to 3, and missing positions become '='. For
    // example, one byte 0x41 gives v = 0x410000, two sextets of 16, and so QQ==.
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (n > 1) v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (n > 2) v |= bytes[i + 2];
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += n > 1 ? alphabet[(v >> 6) & 63] : '=';
    out += n > 2 ? alphabet[v & 63] : '=';
  }
  return out;
}

std::string pem(const std::string& label, ByteView body, const std::string& eol) {
  std::string text = "-----BEGIN " + label + "-----" + eol;
  const std::string b64 = base64(body);
  // Lines are at most 64 characters; an empty body gives no body lines.
  for (std::size_t i = 0; i < b64.size(); i += 64) text += b64.substr(i, 64) + eol;
  return text + "-----END " + label + "-----" + eol;
}

Bytes spki_der(const std::string& point_hex) {
  // Nothing is checked: the result is the prefix bytes followed by whatever from_hex makes of the
  // argument.
  return from_hex("3059301306072a8648ce3d020106082a811ccf5501822d034200" + point_hex);
}

Bytes sec1_der(const std::string& scalar_hex, const std::string& point_hex) {
  return from_hex("30770201010420" + scalar_hex + "a00a06082a811ccf5501822da144034200" + point_hex);
}

}  // namespace quorvane::crypto::testing
