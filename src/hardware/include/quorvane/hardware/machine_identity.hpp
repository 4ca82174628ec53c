#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorvane/hardware/platform.hpp"

namespace quorvane::hardware {

// The text of a registry string value: UTF-16LE units (an odd last byte is
// ignored, an unpaired surrogate becomes U+FFFD), trailing U+0000 removed;
// REG_MULTI_SZ separators become "\n". Nothing for other value types.
std::optional<std::string> decode_registry_text(std::uint32_t type,
                                                std::span<const std::uint8_t> data);

std::optional<std::string> read_machine_guid(MachinePlatform& platform);
std::vector<std::uint8_t> adapter_address_bytes(MachinePlatform& platform);
std::vector<std::string> list_adapter_addresses(MachinePlatform& platform);
std::vector<std::string> list_ipv4_addresses(MachinePlatform& platform);

std::string get_client_id(MachinePlatform& platform);
std::string get_hardware_info(MachinePlatform& platform);

}  // namespace quorvane::hardware
