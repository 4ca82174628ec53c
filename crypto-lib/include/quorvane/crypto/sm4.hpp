#pragma once
#include "quorvane/crypto/bytes.hpp"

namespace quorvane::crypto {

// SM4-ECB with PKCS#7 padding; the SM4 key is the first 16 bytes of SM3(key material).
Bytes sm4_encrypt_bytes(ByteView data, ByteView key_material);
Bytes sm4_decrypt_bytes(ByteView cipher, ByteView key_material);

std::string sm4_encrypt_hex(std::string_view text, std::string_view key_text);
std::string sm4_decrypt_hex(std::string_view hex, std::string_view key_text);

}  // namespace quorvane::crypto
