#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quorvane::hardware {

// Value types of the Windows registry that matter here.
inline constexpr std::uint32_t reg_sz = 1;
inline constexpr std::uint32_t reg_expand_sz = 2;
inline constexpr std::uint32_t reg_dword = 4;
inline constexpr std::uint32_t reg_multi_sz = 7;

// A registry value as the system hands it over: its type and raw data bytes.
struct RegistryValue {
  std::uint32_t type = reg_sz;
  std::vector<std::uint8_t> data;
};

using HardwareAddress = std::array<std::uint8_t, 6>;

enum class AddressFamily { ipv4, ipv6, other };

// Duplicate-address-detection states; only preferred addresses are usable.
enum class DadState { invalid, tentative, duplicate, deprecated, preferred };

struct UnicastAddress {
  AddressFamily family = AddressFamily::ipv4;
  std::vector<std::uint8_t> bytes;  // 4 for IPv4, 16 for IPv6
  DadState dad_state = DadState::preferred;
};

// The adapter list or the address list could not be obtained.
class PlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the machine identity needs of the operating system, nothing more.
class MachinePlatform {
 public:
  virtual ~MachinePlatform() = default;
  // The machine GUID value, or nothing when it cannot be read. Never throws.
  virtual std::optional<RegistryValue> machine_guid_value() = 0;
  // Every adapter in the system's order, the first six bytes of its
  // hardware address each. Throws PlatformError.
  virtual std::vector<HardwareAddress> adapter_hardware_addresses() = 0;
  // For every adapter in the system's order, its unicast addresses in order.
  // Throws PlatformError.
  virtual std::vector<std::vector<UnicastAddress>> unicast_addresses() = 0;
};

// This machine's backend.
MachinePlatform& system_platform();

}  // namespace quorvane::hardware
