/*
 * Declares the cipher commands as string-in, string-out calls over the SM2, SM3 and SM4 routines
 * of the crypto library. Key generation returns a pair of strings, verification returns a bool,
 * and the PEM reader turns a key file into hex text.
 */
#pragma once
#include <string>
#include <utility>

// Bodies of the cipher commands. Each throws std::exception with the
// rejection text on failure.
namespace quorvane::cipher {

// Same result as sm2_sign_string: both forward to crypto::sm2_sign_hex with the same arguments.
std::string get_data_signature(const std::string& value, const std::string& key_string);
std::string sm2_encrypt_string(const std::string& value, const std::string& key_string);
std::string sm2_decrypt_string(const std::string& value, const std::string& key_string);
std::pair<std::string, std::string> sm2_generate_keypair_string();
std::string sm2_sign_string(const std::string& value, const std::string& key_string);
bool sm2_verify_string(const std::string& value, const std::string& signature,
                       const std::string& key_string);
// The file body comes back as hex, ready to pass as key_string to the SM2 calls.
std::string sm2_read_key_pem_file_to_hex_string(const std::string& filename);
std::string sm3_hash_string(const std::string& value);
std::string sm3_hmac_string(const std::string& value, const std::string& key);
std::string sm4_encrypt_string(const std::string& value, const std::string& key);
std::string sm4_decrypt_string(const std::string& value, const std::string& key);

}  // namespace quorvane::cipher
