#pragma once
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvane {
// Member order is kept: replies and stored records go back out as they came in.
using Json = nlohmann::ordered_json;

// The deepest nesting taken in from outside the program (page messages,
// peers' replies, the store file). Real records nest a handful of levels;
// the bound keeps dump() and every other recursive walk within a thread's
// stack, whatever a peer sends.
inline constexpr int max_json_depth = 512;

// Json::parse of outside text, nesting bounded by max_json_depth; the whole
// text must be one JSON value (a NUL ends nothing early). Throws
// Json::parse_error for text that is not JSON or nests too deep, and
// Json::out_of_range for a number beyond a double, as Json::parse does.
Json parse_json(std::string_view text);

// The same, answering a discarded value (is_discarded()) on any such failure.
Json parse_json_or_discarded(std::string_view text);

// The text value.dump(indent, ' ', false, Json::error_handler_t::replace)
// writes (UTF-8 as it is, ill-formed bytes as U+FFFD), several times faster
// for long strings.
std::string dump_json(const Json& value, int indent = -1);

}  // namespace quorvane
