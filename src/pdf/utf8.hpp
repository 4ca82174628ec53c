#pragma once
#include <string>
#include <string_view>

namespace quorvane::pdf {

// Code points of UTF-8 text; a malformed sequence becomes U+FFFD.
std::u32string utf8_decode(std::string_view s);

}  // namespace quorvane::pdf
