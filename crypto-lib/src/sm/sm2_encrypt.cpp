/*
 * Encrypts and decrypts with SM2 through OpenSSL's EVP_PKEY interface, with SM3 selected as the
 * digest, while keeping the library's C1 || C2 || C3 layout on both sides. Encryption converts
 * OpenSSL's ASN.1 output with sm2_ciphertext_from_asn1. Decryption first converts its input the
 * other way with sm2_ciphertext_to_asn1. Both directions reject a result whose C2 equals the plain
 * text. The hex functions parse keys and cipher text from hex, and on decryption they require the
 * plain text to be UTF-8.
 */
#include <algorithm>

#include <openssl/core_names.h>
#include <openssl/params.h>

#include "sm2_curve.hpp"
#include "sm2_encoding.hpp"

namespace quorvane::crypto {

using namespace detail;

namespace {

constexpr std::size_t c1_size = 33;
constexpr std::size_t c3_size = 32;

// The input must be at least 65 bytes long; both callers establish the length before calling.
ByteView c2_of(ByteView c1_c2_c3) {
  return c1_c2_c3.subspan(c1_size, c1_c2_c3.size() - c1_size - c3_size);
}

// OSSL_PARAM_construct_utf8_string takes a mutable char*, hence the local array. A size of 0 lets
// OpenSSL take the length from the string itself.
void use_sm3(EVP_PKEY_CTX& ctx) {
  char digest[] = "SM3";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_ASYM_CIPHER_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_construct_end()};
  check(EVP_PKEY_CTX_set_params(&ctx, params), "SM2: cannot select SM3");
}

}  // namespace

// Returns 33 + plain.size() + 32 bytes.
Bytes sm2_encrypt_bytes(ByteView plain, const Sm2PublicKey& key) {
  if (plain.empty()) throw CryptoError("SM2 cannot encrypt empty data");
  const PKey pkey = sm2_pkey(key);
  PKeyCtx ctx(check(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey.get(), nullptr),
                    "SM2: cannot allocate a key context"));
  check(EVP_PKEY_encrypt_init(ctx.get()), "SM2: encryption set-up failed");
  use_sm3(*ctx);
  // C2 = plain XOR t, so C2 == plain exactly when the key stream t is all
  // zero: draw another k then.
  for (int attempt = 0; attempt < 64; ++attempt) {
    // Each EVP_PKEY_encrypt call draws a fresh random k, so a retry yields a different key stream.
    std::size_t length = 0;
    // The null-output call only gives a size bound. The real length comes back from the second
    // call, and der is trimmed to it.
    check(EVP_PKEY_encrypt(ctx.get(), nullptr, &length, plain.data(), plain.size()),
          "SM2: encryption failed");
    Bytes der(length);
    check(EVP_PKEY_encrypt(ctx.get(), der.data(), &length, plain.data(), plain.size()),
          "SM2: encryption failed");
    der.resize(length);
    Bytes cipher = sm2_ciphertext_from_asn1(der);
    // This ensures C2 is exactly as long as plain before the comparison, so std::equal cannot read
    // past the end of plain.
    if (cipher.size() != plain.size() + c1_size + c3_size) {
      throw CryptoError("SM2: OpenSSL cipher text has an unexpected length");
    }
    const ByteView c2 = c2_of(cipher);
    if (!std::equal(c2.begin(), c2.end(), plain.begin())) return cipher;
  }
  throw CryptoError("SM2: the key stream stayed all zero");
}

// Returns the plain text, whose length equals C2's.
Bytes sm2_decrypt_bytes(ByteView cipher, const Sm2PrivateKey& key) {
  // Checks length and C1 and re-encodes for OpenSSL.
  const Bytes der = sm2_ciphertext_to_asn1(cipher);
  const PKey pkey = sm2_pkey(key);
  PKeyCtx ctx(check(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey.get(), nullptr),
                    "SM2: cannot allocate a key context"));
  check(EVP_PKEY_decrypt_init(ctx.get()), "SM2: decryption set-up failed");
  use_sm3(*ctx);
  std::size_t length = 0;
  // Uses the same two-pass sizing as encryption.
  check(EVP_PKEY_decrypt(ctx.get(), nullptr, &length, der.data(), der.size()),
        "SM2: decryption failed");
  Bytes plain(length);
  // OpenSSL compares C3 with SM3(x2 || M' || y2).
  check_input(EVP_PKEY_decrypt(ctx.get(), plain.data(), &length, der.data(), der.size()),
              "SM2 decryption failed: C3 does not match (wrong private key or damaged cipher text)");
  plain.resize(length);
  const ByteView c2 = c2_of(cipher);
  // Checked before std::equal below, which reads plain for c2's length.
  if (plain.size() != c2.size()) throw CryptoError("SM2: decrypted length differs from C2");
  if (std::equal(c2.begin(), c2.end(), plain.begin())) {
    throw CryptoError("SM2 decryption failed: the key stream is all zero");
  }
  return plain;
}

// plain_text is encrypted as raw bytes, with no UTF-8 check on the way in.
std::string sm2_encrypt_hex(std::string_view plain_text, std::string_view public_key_hex) {
  const Sm2PublicKey key = sm2_public_key_from_hex(public_key_hex);
  return to_hex(sm2_encrypt_bytes(as_bytes(plain_text), key));
}

std::string sm2_decrypt_hex(std::string_view cipher_hex, std::string_view private_key_hex) {
  // Hex errors name the argument "SM2 cipher text".
  const Bytes cipher = decode_hex_argument("SM2 cipher text", cipher_hex);
  const Sm2PrivateKey key = sm2_private_key_from_hex(private_key_hex);
  Bytes plain = sm2_decrypt_bytes(cipher, key);
  // A UTF-8 failure is rewrapped so the message says it came from SM2 decryption.
  try {
    return utf8_text(std::move(plain));
  } catch (const CryptoError& e) {
    throw CryptoError(std::string("SM2 decryption gave no text: ") + e.what());
  }
}

}  // namespace quorvane::crypto
