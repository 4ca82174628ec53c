#include "quorvane/hardware/identity.hpp"

#include <stdexcept>

namespace quorvane::hardware {

std::string get_client_id() {
  throw std::runtime_error("command get_client_id is not available in this build yet");
}

std::string get_hardware_info() {
  throw std::runtime_error("command get_hardware_info is not available in this build yet");
}

}  // namespace quorvane::hardware
