#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "quorvane/crypto/bytes.hpp"

namespace quorvane::resume {

inline constexpr std::uint16_t sealed_resume_format = 2024;

// The bytes of a sealed file, the MessagePack array [2024, h, k, d] with every item in its
// smallest form, laid out before h and d are known: h (32 bytes) and d (`d_size` bytes) are
// left for the caller to write in place at their offsets, so d is never copied.
struct SealedImage {
  crypto::Bytes bytes;
  std::size_t tag_offset = 0;
  std::size_t data_offset = 0;
  std::span<std::uint8_t> tag() { return std::span(bytes).subspan(tag_offset, 32); }
  std::span<std::uint8_t> data() { return std::span(bytes).subspan(data_offset); }
};

// Empty when d does not fit a bin 32 length.
std::optional<SealedImage> lay_out_sealed_resume(std::span<const std::uint8_t> wrapped_key, std::size_t d_size);

}  // namespace quorvane::resume
