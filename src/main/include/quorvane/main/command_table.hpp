#pragma once
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quorvane/shell/invocation.hpp"

namespace quorvane::main {

enum class CommandMode { Inline, Task };
enum class ArgType { Text, TextMap };

struct ArgSpec {
  std::string_view key;
  ArgType type;
};

using TextMap = std::vector<std::pair<std::string, std::string>>;  // in the order received

class DecodedArgs {
 public:
  using Value = std::variant<std::string, TextMap>;
  explicit DecodedArgs(std::vector<Value> values) : values_(std::move(values)) {}
  const std::string& text(std::size_t i) const { return std::get<std::string>(values_.at(i)); }
  const TextMap& map(std::size_t i) const { return std::get<TextMap>(values_.at(i)); }
  std::size_t size() const { return values_.size(); }

 private:
  std::vector<Value> values_;
};

// A body takes over the invocation and answers it, now or later.
using CommandBody = std::function<void(DecodedArgs, shell::Invocation)>;

namespace detail {
inline Json to_json(std::string s) { return Json(std::move(s)); }
inline Json to_json(bool b) { return Json(b); }
inline Json to_json(std::pair<std::string, std::string> p) {
  return Json::array({std::move(p.first), std::move(p.second)});
}
inline Json to_json(Json j) { return j; }
}  // namespace detail

// The one place where a body's failure becomes the call's answer: rejected
// with the exception's own text. Called from inside a catch block.
inline void reject_failure(shell::Invocation& inv) {
  try {
    throw;
  } catch (const std::exception& e) {
    inv.reject(e.what());
  } catch (...) {
    inv.reject("command " + inv.name() + " failed");
  }
}

// A body that computes its result where it runs; a thrown exception rejects
// the call with the exception's own text.
template <class F>
CommandBody returns(F compute) {
  return [compute](DecodedArgs args, shell::Invocation inv) {
    try {
      inv.resolve(detail::to_json(compute(args)));
    } catch (...) {
      reject_failure(inv);
    }
  };
}

struct CommandSpec {
  std::string_view name;
  CommandMode mode;
  std::vector<ArgSpec> args;  // in decoding order
  CommandBody body;
};

// The eighteen commands, declared once.
std::span<const CommandSpec> command_table();

const CommandSpec* find_command(std::span<const CommandSpec> table, std::string_view name);

// Decodes the arguments in table order; the first failure gives the error text.
std::variant<DecodedArgs, std::string> decode_args(const CommandSpec& spec, const Json& args);

// How a value of the wrong type is named in the decoder's message: "integer `5`".
std::string describe_unexpected(const Json& value);

}  // namespace quorvane::main
