/*
 * Binds the identity functions to this machine's backend by passing system_platform() to the
 * platform-taking overloads.
 */
#include "quorvane/hardware/identity.hpp"

#include "quorvane/hardware/machine_identity.hpp"

namespace quorvane::hardware {

std::string get_client_id() { return get_client_id(system_platform()); }

std::string get_hardware_info() { return get_hardware_info(system_platform()); }

}  // namespace quorvane::hardware
