#pragma once
#include <array>
#include <filesystem>
#include <utility>

#include "quorvane/crypto/bytes.hpp"

namespace quorvane::crypto {

// A point on the SM2 recommended curve, kept uncompressed: 04 || X || Y.
struct Sm2PublicKey {
  std::array<std::uint8_t, 65> point{};
};

struct Sm2PrivateKey {
  std::array<std::uint8_t, 32> scalar{};  // big-endian
  Sm2PublicKey public_key;
};

// (public key hex, 130 chars; private key hex, 64 chars)
std::pair<std::string, std::string> sm2_generate_keypair_hex();

Sm2PrivateKey sm2_private_key_from_hex(std::string_view hex);
Sm2PublicKey sm2_public_key_from_hex(std::string_view hex);  // compressed or uncompressed

// Signature r || s (64 bytes) with the default identity "1234567812345678".
std::string sm2_sign_hex(std::string_view message, std::string_view private_key_hex);
bool sm2_verify_hex(std::string_view message, std::string_view signature_hex,
                    std::string_view public_key_hex);

// Cipher text C1 (compressed, 33 bytes) || C2 || C3 (SM3, 32 bytes).
Bytes sm2_encrypt_bytes(ByteView plain, const Sm2PublicKey& key);
Bytes sm2_decrypt_bytes(ByteView cipher, const Sm2PrivateKey& key);
std::string sm2_encrypt_hex(std::string_view plain_text, std::string_view public_key_hex);
std::string sm2_decrypt_hex(std::string_view cipher_hex, std::string_view private_key_hex);

// PEM files whose body is the raw point.
Sm2PublicKey sm2_read_public_key_pem(const std::filesystem::path& file);
std::string pem_file_body_hex(const std::filesystem::path& file);

}  // namespace quorvane::crypto
