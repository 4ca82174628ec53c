#pragma once
// SM4-ECB under a raw 16-byte key, whole blocks only, no padding.
#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvane::crypto::detail {

void sm4_ecb_blocks(bool encrypt, const std::array<std::uint8_t, 16>& key, const std::uint8_t* in,
                    std::size_t n, std::uint8_t* out);

}  // namespace quorvane::crypto::detail
