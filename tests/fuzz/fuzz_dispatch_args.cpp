// Argument decoding on the way into dispatch_command: any JSON as the
// arguments of any command name (the first byte picks the name).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "quorvane/main/dispatch_core.hpp"
#include "quorvane/json/json.hpp"

namespace {

using namespace quorvane;

// The real table's names, modes and argument lists; each body answers what
// it was handed in place of doing the work.
std::vector<main::CommandSpec> echo_table() {
  std::vector<main::CommandSpec> table;
  for (const main::CommandSpec& spec : main::command_table()) {
    main::CommandSpec copy = spec;
    copy.body = [arg_specs = spec.args](main::DecodedArgs args, shell::Invocation inv) {
      fuzz::check(args.size() == arg_specs.size(), "decoded a different number of arguments");
      Json values = Json::array();
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (arg_specs[i].type == main::ArgType::Text) {
          values.push_back(args.text(i));
        } else {
          Json map = Json::object();
          for (const auto& [name, value] : args.map(i)) map[name] = value;
          values.push_back(std::move(map));
        }
      }
      inv.resolve(std::move(values));
    };
    table.push_back(std::move(copy));
  }
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<main::CommandSpec> table = echo_table();
  if (size == 0) return 0;
  const std::size_t pick = data[0] % (table.size() + 1);
  const std::string name = pick < table.size() ? std::string(table[pick].name) : "no_such_command";
  Json args = parse_json_or_discarded(fuzz::text_of(data + 1, size - 1));
  if (args.is_discarded()) return 0;

  bool answered = false;
  main::dispatch_with(table, [](std::function<void()> job) { job(); },
                      shell::Invocation(name, std::move(args), [&answered](bool ok, Json value) {
                        answered = true;
                        // What the bridge hands the page.
                        const std::string text = ok || !value.is_string()
                                                     ? value.dump(-1, ' ', false, Json::error_handler_t::replace)
                                                     : value.get<std::string>();
                        fuzz::check(!text.empty(), "an empty answer");
                      }));
  fuzz::check(answered, "an invocation left unanswered");
  return 0;
}
