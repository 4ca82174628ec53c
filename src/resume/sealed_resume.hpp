#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorvane::resume {

inline constexpr std::uint16_t sealed_resume_format = 2024;

// The four items of a sealed file, in file order after the format number.
struct SealedParts {
  std::span<const std::uint8_t> tag;          // h: HMAC-SM3 of d, 32 bytes
  std::span<const std::uint8_t> wrapped_key;  // k: SM2 cipher text of the content key, 97 bytes
  std::span<const std::uint8_t> data;         // d: SM4 cipher text of the zlib stream
};

// MessagePack array [2024, h, k, d], every item in its smallest form. Empty
// when d does not fit a bin 32 length.
std::optional<std::vector<std::uint8_t>> pack_sealed_resume(const SealedParts& parts);

}  // namespace quorvane::resume
