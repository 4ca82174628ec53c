/*
 * Turns text into valid UTF-8 by checking each lead byte's length and its first continuation
 * byte's range.
 */
#include "quorvane/main/utf8.hpp"

namespace quorvane::main {

// Replaces every invalid UTF-8 sequence with U+FFFD (one per maximal bad prefix).
std::string to_valid_utf8(std::string_view in) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
  while (i < in.size()) {
    unsigned char c = byte(i);
    std::size_t len = 0;
    // E0, ED, F0 and F4 narrow the first continuation byte's range to keep out overlong forms,
    // surrogates and code points above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0x80) len = 1;
    else if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c == 0xE0) { len = 3; lo = 0xA0; }
    else if (c >= 0xE1 && c <= 0xEC) len = 3;
    else if (c == 0xED) { len = 3; hi = 0x9F; }
    else if (c >= 0xEE && c <= 0xEF) len = 3;
    else if (c == 0xF0) { len = 4; lo = 0x90; }
    else if (c >= 0xF1 && c <= 0xF3) len = 4;
    else if (c == 0xF4) { len = 4; hi = 0x8F; }
    if (len == 0) {
      out += replacement;
      ++i;
      continue;
    }
    std::size_t k = 1;
    for (; k < len && i + k < in.size(); ++k) {
      unsigned char b = byte(i + k);
      if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) break;
    }
    if (k == len) {
      out.append(in.substr(i, len));
    } else {
      out += replacement;
    }
    // Only the bytes of a valid prefix are skipped, so the breaking byte is read again as a lead.
    // For example, E0 80 gives one U+FFFD for E0, because 80 is below A0, and then a second one
    // for the lone 80.
    i += k;
  }
  return out;
}

}  // namespace quorvane::main
