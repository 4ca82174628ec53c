/*
 * Declares the Linux backend of MachinePlatform and the adapter listing that both of its address
 * queries share.
 */
#pragma once
#include <string>
#include <vector>

#include "quorvane/hardware/platform.hpp"

namespace quorvane::hardware {

// ifindex matches netlink addresses to this adapter, and address is zero-padded to six bytes.
struct LinuxAdapter {
  std::string name;
  int ifindex = 0;
  HardwareAddress address{};
};

// The AF_PACKET entries of getifaddrs, in the kernel's order.
std::vector<LinuxAdapter> list_linux_adapters();

class LinuxPlatform final : public MachinePlatform {
 public:
  std::optional<RegistryValue> machine_guid_value() override;
  std::vector<HardwareAddress> adapter_hardware_addresses() override;
  std::vector<std::vector<UnicastAddress>> unicast_addresses() override;
};

}  // namespace quorvane::hardware
