#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace quorvane::resume {

// Writes `bytes` to a new file in the folder of `filename`, flushes it to the
// device and renames it over `filename`. False on any failure; then the
// temporary file is gone and an earlier file at `filename` is untouched.
bool replace_file(const std::string& filename, std::span<const std::uint8_t> bytes);

}  // namespace quorvane::resume
