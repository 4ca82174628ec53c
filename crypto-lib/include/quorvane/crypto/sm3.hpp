#pragma once
#include <array>

#include "quorvane/crypto/bytes.hpp"

namespace quorvane::crypto {

using Sm3Digest = std::array<std::uint8_t, 32>;

Sm3Digest sm3(ByteView data);
std::string sm3_hash_hex(std::string_view text);

Sm3Digest hmac_sm3(ByteView key, ByteView message);
std::string hmac_sm3_hex(std::string_view key, std::string_view message);

}  // namespace quorvane::crypto
