// The check of messages the page posts to the bridge, and what follows it:
// the route of the command name and the arguments as passed on.
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "common/bridge_message.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane;
  // The seeds carry this key, so inputs get past the key check.
  static const std::string key(64, 'a');
  const auto text = fuzz::text_of(data, size);
  const auto checked = shell::parse_bridge_message(text, key);
  if (const auto* message = std::get_if<shell::BridgeMessage>(&checked)) {
    shell::route_of(message->cmd);
    message->args.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  shell::uri_origin(text);
  return 0;
}
