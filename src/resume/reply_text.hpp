#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::resume {

// The "charset" parameter of a Content-Type value, unquoted; none when absent.
std::optional<std::string> charset_parameter(std::string_view content_type);

// The answer body as text: a byte-order mark (UTF-8, UTF-16LE, UTF-16BE)
// decides and is removed; else the charset of `content_type` when it is a
// known label; else UTF-8.
std::string decode_reply_text(std::string_view body, std::string_view content_type);

}  // namespace quorvane::resume
