/*
 * Derives the machine identity from a MachinePlatform. The client id is an SM3 HMAC under an empty
 * key, taken over the decoded machine GUID text, or over every adapter's six hardware-address
 * bytes concatenated when no GUID can be read. The hardware info is JSON built from the GUID, the
 * adapters' colon-separated upper-case addresses and the usable IPv4 addresses.
 */
#include "quorvane/hardware/machine_identity.hpp"

#include <stdexcept>

#include "quorvane/crypto/bytes.hpp"
#include "quorvane/crypto/sm3.hpp"
#include "quorvane/json/json.hpp"

namespace quorvane::hardware {
namespace {

// Gives two upper-case hex digits per byte joined by colons, so bytes 0x0a and 0x1b start as
// "0A:1B" and six bytes make 17 characters.
std::string address_text(const HardwareAddress& address) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (i > 0) text += ':';
    text += digits[address[i] >> 4];
    text += digits[address[i] & 0xF];
  }
  return text;
}

bool is_link_local(const UnicastAddress& address) {
  return address.bytes[0] == 169 && address.bytes[1] == 254;
}

}  // namespace

std::optional<std::string> read_machine_guid(MachinePlatform& platform) {
  // Yields nothing both when the platform has no value and when the value is not of a string type.
  const auto value = platform.machine_guid_value();
  if (!value) return std::nullopt;
  return decode_registry_text(value->type, value->data);
}

std::vector<std::uint8_t> adapter_address_bytes(MachinePlatform& platform) {
  std::vector<std::uint8_t> bytes;
  for (const auto& address : platform.adapter_hardware_addresses()) {
    bytes.insert(bytes.end(), address.begin(), address.end());
  }
  return bytes;
}

std::vector<std::string> list_adapter_addresses(MachinePlatform& platform) {
  std::vector<std::string> texts;
  for (const auto& address : platform.adapter_hardware_addresses()) {
    texts.push_back(address_text(address));
  }
  return texts;
}

std::vector<std::string> list_ipv4_addresses(MachinePlatform& platform) {
  std::vector<std::string> texts;
  for (const auto& adapter : platform.unicast_addresses()) {
    for (const auto& address : adapter) {
      // Drops addresses that are tentative, deprecated, duplicate or invalid.
      if (address.dad_state != DadState::preferred) continue;
      if (address.family != AddressFamily::ipv4 || address.bytes.size() != 4) continue;
      if (is_link_local(address)) continue;
      texts.push_back(std::to_string(address.bytes[0]) + "." + std::to_string(address.bytes[1]) +
                      "." + std::to_string(address.bytes[2]) + "." +
                      std::to_string(address.bytes[3]));
    }
  }
  return texts;
}

std::string get_client_id(MachinePlatform& platform) {
  const auto guid = read_machine_guid(platform);
  const std::vector<std::uint8_t> message =
      guid ? std::vector<std::uint8_t>(guid->begin(), guid->end()) : adapter_address_bytes(platform);
  return crypto::to_hex(crypto::hmac_sm3({}, message));
}

std::string get_hardware_info(MachinePlatform& platform) {
  const auto guid = read_machine_guid(platform);
  // Unlike get_client_id, this has no hardware-address fallback: a missing GUID is an error.
  if (!guid) throw std::runtime_error("the machine identifier cannot be read");
  Json info = Json::object();
  info["id"] = *guid;
  info["mac_addresses"] = list_adapter_addresses(platform);
  info["ip_addresses"] = list_ipv4_addresses(platform);
  return info.dump();
}

}  // namespace quorvane::hardware
