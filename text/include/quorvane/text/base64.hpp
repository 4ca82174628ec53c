#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::text {

// Standard alphabet with padding.
std::string base64_encode(std::string_view bytes);

// Only text as base64_encode writes it: the standard alphabet, padding required, the bits after
// the last byte zero; nothing for anything else.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace quorvane::text
