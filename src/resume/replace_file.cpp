#include "replace_file.hpp"

#include <system_error>

#include "quorvane/files/durable_file.hpp"

namespace quorvane::resume {

bool replace_file(const std::string& filename, std::span<const std::uint8_t> bytes) {
  try {
    files::write_file_durably(filename, [&](int fd) { files::write_all(fd, bytes); });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace quorvane::resume
