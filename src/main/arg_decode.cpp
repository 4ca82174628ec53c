/*
 * Turns a command's JSON arguments into typed values, taking keys in the order the spec lists
 * them. Decoding stops at the first missing key or wrongly typed value, and the message it returns
 * quotes the offending value. find_command picks the spec by name, decode_args checks each key in
 * turn, and describe_unexpected names what was found instead.
 */
#include <charconv>
#include <cmath>
#include <cstdio>

#include "quorvane/main/command_table.hpp"

namespace quorvane::main {

namespace {

// A string as the decoder's messages quote it: "a\"b\n".
std::string quoted(const std::string& s) {
  std::string out = "\"";
  // Bytes are read as unsigned, so bytes at 0x80 and above pass through unchanged instead of being
  // taken for control characters.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string float_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[400];
  // Fixed notation, not scientific, so 1e20 prints as all its digits; 400 bytes covers the widest
  // fixed form of a double.
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string s(buf, res.ptr);
  // A whole value such as 5.0 comes out as "5", so ".0" is appended to keep it recognisable as
  // floating point.
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

std::string type_error(const Json& found, std::string_view wanted) {
  return "invalid type: " + describe_unexpected(found) + ", expected " + std::string(wanted);
}

}  // namespace

std::string describe_unexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case Json::value_t::string: return "string " + quoted(value.get<std::string>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    // A discarded value falls through to the generic "value".
    case Json::value_t::discarded: break;
  }
  return "value";
}

std::variant<DecodedArgs, std::string> decode_args(const CommandSpec& spec, const Json& args) {
  std::vector<DecodedArgs::Value> values;
  values.reserve(spec.args.size());
  for (const ArgSpec& arg : spec.args) {
    std::string key(arg.key);
    auto fail = [&](const std::string& detail) {
      return "invalid args `" + key + "` for command `" + std::string(spec.name) + "`: " + detail;
    };
    // find is only called on an object; for an array or a scalar, every key counts as missing.
    auto it = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || it == args.end())
      return fail("command " + std::string(spec.name) + " missing required key " + key);
    const Json& v = *it;
    if (arg.type == ArgType::Text) {
      if (!v.is_string()) return fail(type_error(v, "a string"));
      values.emplace_back(v.get<std::string>());
    } else {
      if (!v.is_object()) return fail(type_error(v, "a map"));
      TextMap map;
      // The first member that is not a string fails the whole argument; the others are copied in
      // the order items() yields them.
      for (const auto& [name, member] : v.items()) {
        if (!member.is_string()) return fail(type_error(member, "a string"));
        map.emplace_back(name, member.get<std::string>());
      }
      values.emplace_back(std::move(map));
    }
  }
  // A spec with no args decodes any input, object or not, to an empty value list.
  return DecodedArgs(std::move(values));
}

const CommandSpec* find_command(std::span<const CommandSpec> table, std::string_view name) {
  for (const CommandSpec& spec : table)
    if (spec.name == name) return &spec;
  return nullptr;
}

}  // namespace quorvane::main
