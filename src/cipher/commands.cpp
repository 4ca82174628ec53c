#include "quorvane/cipher/commands.hpp"

#include <stdexcept>

namespace quorvane::cipher {

std::string get_data_signature(const std::string&, const std::string&) {
  throw std::runtime_error("command get_data_signature is not available in this build yet");
}

std::string sm2_encrypt_string(const std::string&, const std::string&) {
  throw std::runtime_error("command sm2_encrypt_string is not available in this build yet");
}

std::string sm2_decrypt_string(const std::string&, const std::string&) {
  throw std::runtime_error("command sm2_decrypt_string is not available in this build yet");
}

std::pair<std::string, std::string> sm2_generate_keypair_string() {
  throw std::runtime_error("command sm2_generate_keypair_string is not available in this build yet");
}

std::string sm2_sign_string(const std::string&, const std::string&) {
  throw std::runtime_error("command sm2_sign_string is not available in this build yet");
}

bool sm2_verify_string(const std::string&, const std::string&, const std::string&) {
  throw std::runtime_error("command sm2_verify_string is not available in this build yet");
}

std::string sm2_read_key_pem_file_to_hex_string(const std::string&) {
  throw std::runtime_error("command sm2_read_key_pem_file_to_hex_string is not available in this build yet");
}

std::string sm3_hash_string(const std::string&) {
  throw std::runtime_error("command sm3_hash_string is not available in this build yet");
}

std::string sm3_hmac_string(const std::string&, const std::string&) {
  throw std::runtime_error("command sm3_hmac_string is not available in this build yet");
}

std::string sm4_encrypt_string(const std::string&, const std::string&) {
  throw std::runtime_error("command sm4_encrypt_string is not available in this build yet");
}

std::string sm4_decrypt_string(const std::string&, const std::string&) {
  throw std::runtime_error("command sm4_decrypt_string is not available in this build yet");
}

}  // namespace quorvane::cipher
