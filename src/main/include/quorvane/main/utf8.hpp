#pragma once
#include <string>
#include <string_view>

namespace quorvane::main {

// Every invalid UTF-8 sequence becomes U+FFFD (one per maximal bad prefix).
std::string to_valid_utf8(std::string_view bytes);

}  // namespace quorvane::main
