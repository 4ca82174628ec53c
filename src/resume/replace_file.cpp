#include "replace_file.hpp"

#include <system_error>

#include "quorvane/shell/durable_file.hpp"

namespace quorvane::resume {

bool replace_file(const std::string& filename, std::span<const std::uint8_t> bytes) {
  try {
    shell::write_file_durably(filename, [&](int fd) { shell::write_all(fd, bytes); });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace quorvane::resume
