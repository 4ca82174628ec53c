#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Byte strings and Unicode text: the one place that knows UTF-8 and UTF-16.
namespace quorvane::text {

// Length of the well-formed UTF-8 sequence at s[i], or 0 when it is ill-formed
// (overlong forms, surrogates and code points above U+10FFFF included).
std::size_t utf8_sequence_length(std::string_view s, std::size_t i);

// Offset of the first ill-formed sequence, or nothing for valid UTF-8.
std::optional<std::size_t> first_invalid_utf8(std::string_view s);
inline bool is_valid_utf8(std::string_view s) { return !first_invalid_utf8(s); }

// Every ill-formed sequence becomes U+FFFD, one per maximal ill-formed prefix.
std::string to_valid_utf8(std::string_view bytes);

// Code points of the bytes, ill-formed sequences read as U+FFFD.
std::u32string utf8_decode(std::string_view bytes);

void append_utf8(std::string& out, char32_t code_point);

// UTF-16 in either byte order to UTF-8; unpaired surrogates and a lone last
// byte become U+FFFD.
std::string utf16_to_utf8(std::string_view bytes, bool little_endian);

namespace detail {
constexpr std::array<signed char, 256> hex_digits() {
  std::array<signed char, 256> table{};
  for (auto& v : table) v = -1;
  for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<signed char>(i);
  for (int i = 0; i < 6; ++i) table['a' + i] = table['A' + i] = static_cast<signed char>(10 + i);
  return table;
}
inline constexpr auto hex_digit_values = hex_digits();
}  // namespace detail

// 0-15 for a hex digit of either case, -1 otherwise. Inline: backups decode
// tens of megabytes of hex text through it.
constexpr int hex_digit(char c) { return detail::hex_digit_values[static_cast<unsigned char>(c)]; }

}  // namespace quorvane::text
