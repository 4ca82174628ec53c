#pragma once
#include <string>
#include <string_view>
#include <variant>

#include "quorvane/json/json.hpp"

namespace quorvane::shell {

struct BridgeMessage {
  std::string cmd;
  Json args;
};

// Checks one message posted by the page: a JSON object carrying this run's
// key, a string "cmd" and optional "args". Returns the message or the refusal text.
std::variant<BridgeMessage, std::string> parse_bridge_message(std::string_view json_text, std::string_view key);

// "scheme://host[:port]" of a URI, lower-cased scheme and host; empty when it has none.
std::string uri_origin(std::string_view uri);

// Where a command name goes: "shell|fs.readFile" -> {"shell", "fs.readFile"},
// "store|get" -> {"store", "get"}, "app_dir" -> {"", "app_dir"}.
struct Route {
  std::string target;  // empty: the command handler
  std::string operation;
};
Route route_of(const std::string& name);

// A fresh random key for this run (64 hex digits from getrandom).
std::string make_bridge_key();

// Equal texts, in time that does not depend on where they differ.
bool same_key(std::string_view a, std::string_view b);

}  // namespace quorvane::shell
