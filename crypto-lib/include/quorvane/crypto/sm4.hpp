#pragma once
#include "quorvane/crypto/bytes.hpp"

namespace quorvane::crypto {

// SM4-ECB with PKCS#7 padding; the SM4 key is the first 16 bytes of SM3(key material).
Bytes sm4_encrypt_bytes(ByteView data, ByteView key_material);

// The cipher text's length for `plain_size` bytes: the padding makes it 1 to 16 bytes longer.
constexpr std::size_t sm4_cipher_size(std::size_t plain_size) { return plain_size - plain_size % 16 + 16; }

// sm4_encrypt_bytes written into `out`, which must be exactly sm4_cipher_size(data.size()) long:
// for callers that lay the cipher text out inside a larger buffer of their own.
void sm4_encrypt_into(ByteView data, ByteView key_material, std::span<std::uint8_t> out);
Bytes sm4_decrypt_bytes(ByteView cipher, ByteView key_material);

std::string sm4_encrypt_hex(std::string_view text, std::string_view key_text);
std::string sm4_decrypt_hex(std::string_view hex, std::string_view key_text);

}  // namespace quorvane::crypto
