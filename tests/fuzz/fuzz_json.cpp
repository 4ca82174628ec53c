// The JSON reader and writer of outside text against the library's own: for
// any text, parse_json answers (or fails) exactly as Json::parse with the same
// bounds, and dump_json writes exactly what Json::dump writes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "quorvane/json/json.hpp"

namespace {

using quorvane::Json;

bool same(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
      if (i.key() != j.key() || !same(*i, *j)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
      if (!same(a[k], b[k])) return false;
    }
    return true;
  }
  return a == b || (a.is_number_float() && a.dump() == b.dump());  // NaN never comes from text
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane;
  const std::string text(fuzz::text_of(data, size));
  const Json::parser_callback_t bound = [](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= max_json_depth) {
      throw Json::parse_error::create(101, 0, "too deep", nullptr);
    }
    return true;
  };
  Json expected;
  bool expected_ok = true;
  try {
    expected = Json::parse(text, bound);
  } catch (const Json::exception&) {
    expected_ok = false;
  }
  if (text.find('\0') != std::string::npos) expected_ok = false;
  Json got;
  bool got_ok = true;
  try {
    got = parse_json(text);
  } catch (const Json::exception&) {
    got_ok = false;
  }
  fuzz::check(got_ok == expected_ok, "parse_json takes or refuses a text as Json::parse does");
  if (got_ok) {
    fuzz::check(same(got, expected), "parse_json reads the value Json::parse reads");
    for (int indent : {-1, 2}) {
      fuzz::check(dump_json(got, indent) == got.dump(indent, ' ', false, Json::error_handler_t::replace),
                  "dump_json writes what Json::dump writes");
    }
  }
  // Any bytes as a string, ill-formed UTF-8 included.
  const Json raw(text);
  fuzz::check(dump_json(raw) == raw.dump(-1, ' ', false, Json::error_handler_t::replace),
              "dump_json writes any string as Json::dump does");
  return 0;
}
