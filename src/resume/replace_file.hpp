#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace quorvane::resume {

// Writes `bytes` durably to `filename` (files::write_file_durably: a link there
// is followed). False on any failure; then an earlier file is untouched.
bool replace_file(const std::string& filename, std::span<const std::uint8_t> bytes);

}  // namespace quorvane::resume
