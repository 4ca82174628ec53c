#pragma once
#include <string>

namespace quorvane::hardware {

// 64 lower-case hex digits identifying this machine.
std::string get_client_id();
// Compact JSON text of a HardwareInfo.
std::string get_hardware_info();

}  // namespace quorvane::hardware
