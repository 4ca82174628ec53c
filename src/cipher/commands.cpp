#include "quorvane/cipher/commands.hpp"

#include <filesystem>

#include "quorvane/crypto/sm2.hpp"
#include "quorvane/crypto/sm3.hpp"
#include "quorvane/crypto/sm4.hpp"

// Thin bodies over the crypto library: its CryptoError texts are the rejection texts.
namespace quorvane::cipher {

namespace crypto = quorvane::crypto;

std::string get_data_signature(const std::string& value, const std::string& key_string) {
  return crypto::sm2_sign_hex(value, key_string);
}

std::string sm2_encrypt_string(const std::string& value, const std::string& key_string) {
  return crypto::sm2_encrypt_hex(value, key_string);
}

std::string sm2_decrypt_string(const std::string& value, const std::string& key_string) {
  return crypto::sm2_decrypt_hex(value, key_string);
}

std::pair<std::string, std::string> sm2_generate_keypair_string() {
  return crypto::sm2_generate_keypair_hex();
}

std::string sm2_sign_string(const std::string& value, const std::string& key_string) {
  return crypto::sm2_sign_hex(value, key_string);
}

bool sm2_verify_string(const std::string& value, const std::string& signature,
                       const std::string& key_string) {
  return crypto::sm2_verify_hex(value, signature, key_string);
}

std::string sm2_read_key_pem_file_to_hex_string(const std::string& filename) {
  // Used as given: a relative path is relative to the current directory.
  return crypto::pem_file_body_hex(std::filesystem::path(filename));
}

std::string sm3_hash_string(const std::string& value) { return crypto::sm3_hash_hex(value); }

// The HMAC key is `key`, the message is `value`.
std::string sm3_hmac_string(const std::string& value, const std::string& key) {
  return crypto::hmac_sm3_hex(key, value);
}

std::string sm4_encrypt_string(const std::string& value, const std::string& key) {
  return crypto::sm4_encrypt_hex(value, key);
}

std::string sm4_decrypt_string(const std::string& value, const std::string& key) {
  return crypto::sm4_decrypt_hex(value, key);
}

}  // namespace quorvane::cipher
