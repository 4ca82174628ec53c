#pragma once
// Key material in the encodings the openssl command line reads, built here
// from fixed DER prefixes so that they do not depend on the library.
#include <string>

#include "openssl_cli.hpp"
#include "quorvane/crypto/bytes.hpp"

namespace quorvane::crypto::testing {

// Order n and generator G of the SM2 recommended curve (GB/T 32918.5).
inline constexpr const char* sm2_n = "fffffffeffffffffffffffffffffffff7203df6b21c6052b53bbf40939d54123";
inline constexpr const char* sm2_p = "fffffffeffffffffffffffffffffffffffffffff00000000ffffffffffffffff";
inline constexpr const char* sm2_a = "fffffffeffffffffffffffffffffffffffffffff00000000fffffffffffffffc";
inline constexpr const char* sm2_b = "28e9fa9e9d9f5e344d5a9e4bcf6509a7f39789f515ab8f92ddbcbd414d940e93";
inline constexpr const char* sm2_gx = "32c4ae2c1f1981195f9904466a39c9948fe30bbff2660be1715a4589334c74c7";
inline constexpr const char* sm2_gy = "bc3736a2f4f6779c59bdcee36b692153d0a9877cc62a474002df32e52139f0a0";

std::string base64(ByteView bytes);
std::string pem(const std::string& label, ByteView body, const std::string& eol = "\n");

// SubjectPublicKeyInfo (id-ecPublicKey, curve SM2) around an uncompressed point.
Bytes spki_der(const std::string& point_hex);
// SEC1 ECPrivateKey on the SM2 curve.
Bytes sec1_der(const std::string& scalar_hex, const std::string& point_hex);

}  // namespace quorvane::crypto::testing
