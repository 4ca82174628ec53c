#include "quorvane/json/json.hpp"

#include <simdjson.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "quorvane/text/utf8.hpp"

namespace quorvane {

namespace {

// simdjson reads JSON several times faster than Json::parse, which matters for
// the tens of megabytes a backup sends through the bridge. It takes only what
// it reads without complaint and nests shallowly; everything else goes to
// Json::parse, which then answers and fails exactly as it always has.
constexpr std::size_t fast_depth = 64;

Json from_dom(simdjson::dom::element e) {
  using T = simdjson::dom::element_type;
  switch (e.type()) {
    case T::ARRAY: {
      Json out = Json::array();
      const simdjson::dom::array items(e);
      for (simdjson::dom::element item : items) out.push_back(from_dom(item));
      return out;
    }
    case T::OBJECT: {
      Json out = Json::object();
      const simdjson::dom::object members(e);
      // A repeated key keeps its first place and takes its last value, as Json::parse does.
      for (simdjson::dom::key_value_pair member : members) out[std::string(member.key)] = from_dom(member.value);
      return out;
    }
    case T::INT64: {
      // Json::parse keeps an integer without a sign as unsigned.
      const std::int64_t v = e.get_int64().value_unsafe();
      return v >= 0 ? Json(static_cast<std::uint64_t>(v)) : Json(v);
    }
    case T::UINT64: return Json(e.get_uint64().value_unsafe());
    case T::DOUBLE: return Json(e.get_double().value_unsafe());
    case T::STRING: return Json(std::string(e.get_string().value_unsafe()));
    case T::BOOL: return Json(e.get_bool().value_unsafe());
    case T::NULL_VALUE: break;
  }
  return Json(nullptr);
}

// Json::parse's answer, with nesting bounded by max_json_depth.
Json parse_bounded(std::string_view text) {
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

// Whether simdjson may answer for this text: the two readers differ only on
// "-0", which simdjson takes for an integer without a sign.
bool fast_reader_takes(std::string_view text) {
  for (auto at = text.find("-0"); at != std::string_view::npos; at = text.find("-0", at + 2)) {
    const char next = at + 2 < text.size() ? text[at + 2] : ' ';
    if (next != '.' && next != 'e' && next != 'E' && (next < '0' || next > '9')) return false;
  }
  return true;
}

constexpr std::array<char, 256> escapes() {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['"'] = '"';
  table['\\'] = '\\';
  table['\b'] = 'b';
  table['\f'] = 'f';
  table['\n'] = 'n';
  table['\r'] = 'r';
  table['\t'] = 't';
  return table;
}
constexpr auto escape = escapes();

// Whether none of eight bytes needs a look of its own: all ASCII, no control
// character, no '"' and no backslash. Texts are mostly such runs.
constexpr bool plain_word(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
  const auto has_zero = [](std::uint64_t x) { return ((x - ones) & ~x & highs) != 0; };
  const bool below_space = ((w - 0x20 * ones) & ~w & highs) != 0;
  return (w & highs) == 0 && !below_space && !has_zero(w ^ ('"' * ones)) && !has_zero(w ^ ('\\' * ones));
}

void append_string(std::string& out, const std::string& s) {
  const std::size_t start = out.size();
  out.reserve(start + s.size() + 2);  // grows geometrically, so this never copies twice
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (std::uint64_t w; i + 8 <= s.size() && (std::memcpy(&w, s.data() + i, 8), plain_word(w))) {
      i += 8;
      continue;
    }
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      const std::size_t length = text::utf8_sequence_length(s, i);
      if (length == 0) {  // rare: the library's own replacement of ill-formed bytes
        out.resize(start);
        out += Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
        return;
      }
      i += length;
      continue;
    }
    const char e = escape[c];
    if (e == 0) {
      ++i;
      continue;
    }
    out.append(s, run, i - run);
    out += '\\';
    if (e == 'u') {
      static constexpr char digits[] = "0123456789abcdef";
      out += "u00";
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += e;
    }
    run = ++i;
  }
  out.append(s, run);
  out += '"';
}

void append_line(std::string& out, int indent, int level) {
  out += '\n';
  out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(level), ' ');
}

void append_json(std::string& out, const Json& value, int indent, int level) {
  switch (value.type()) {
    case Json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out += ',';
        first = false;
        if (indent >= 0) append_line(out, indent, level + 1);
        append_string(out, key);
        out += indent >= 0 ? ": " : ":";
        append_json(out, member, indent, level + 1);
      }
      if (indent >= 0) append_line(out, indent, level);
      out += '}';
      return;
    }
    case Json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const Json& item : value) {
        if (!first) out += ',';
        first = false;
        if (indent >= 0) append_line(out, indent, level + 1);
        append_json(out, item, indent, level + 1);
      }
      if (indent >= 0) append_line(out, indent, level);
      out += ']';
      return;
    }
    case Json::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    default:  // numbers, booleans, null: as the library writes them
      out += value.dump();
      return;
  }
}

}  // namespace

Json parse_json(std::string_view text) {
  // The reader ends the text at U+0000, which would take a cut-off text whole
  // and drop its tail unseen. JSON has no place for a raw NUL anywhere.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    throw Json::parse_error::create(101, nul + 1, "syntax error: the text holds U+0000 (NUL)", nullptr);
  }
  if (fast_reader_takes(text)) {
    simdjson::dom::parser reader;
    if (reader.allocate(text.size(), fast_depth) == simdjson::SUCCESS) {
      simdjson::dom::element root;
      if (reader.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS) return from_dom(root);
    }
  }
  return parse_bounded(text);
}

Json parse_json_or_discarded(std::string_view text) {
  try {
    return parse_json(text);
  } catch (const Json::exception&) {
    return Json(Json::value_t::discarded);
  }
}

std::string dump_json(const Json& value, int indent) {
  std::string out;
  append_json(out, value, indent, 0);
  return out;
}

}  // namespace quorvane
