#include "quorvane/json/json.hpp"

#include <string>

namespace quorvane {

Json parse_json(std::string_view text) {
  // The reader ends the text at U+0000, which would take a cut-off text whole
  // and drop its tail unseen. JSON has no place for a raw NUL anywhere.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    throw Json::parse_error::create(101, nul + 1, "syntax error: the text holds U+0000 (NUL)", nullptr);
  }
  // The callback sees each container open with the depth of its parent.
  const Json::parser_callback_t bound = [](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= max_json_depth) {
      throw Json::parse_error::create(
          101, 0, "nesting deeper than " + std::to_string(max_json_depth) + " levels", nullptr);
    }
    return true;
  };
  return Json::parse(text.begin(), text.end(), bound);
}

Json parse_json_or_discarded(std::string_view text) {
  try {
    return parse_json(text);
  } catch (const Json::exception&) {
    return Json(Json::value_t::discarded);
  }
}

}  // namespace quorvane
