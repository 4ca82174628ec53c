/*
 * Creates, parses and range-checks SM2 key pairs. A private scalar is 32 big-endian bytes and is
 * accepted only in [1, n - 2]. For private keys, the public key is derived from the scalar with
 * Sm2Curve::public_key_of rather than taken from the caller.
 */
#include <algorithm>

#include "quorvane/crypto/random.hpp"
#include "sm2_curve.hpp"

namespace quorvane::crypto {

using namespace detail;

namespace {

// 1 <= d <= n - 2: (1 + d) must stay invertible for signing.
bool private_scalar_in_range(const Sm2Curve& curve, const BIGNUM& d) {
  // Example: d = n - 1 fails, since 1 + d = n, which is 0 mod n.
  Bignum limit(check(BN_dup(curve.order.get()), "SM2: cannot copy the curve order"));
  check(BN_sub_word(limit.get(), 2), "SM2: big-number arithmetic failed");
  return !BN_is_zero(&d) && !BN_is_negative(&d) && BN_cmp(&d, limit.get()) <= 0;
}

}  // namespace

// Draws 32 random bytes again until they fall in range. The pair is returned as the public key hex
// first, then the private scalar hex.
std::pair<std::string, std::string> sm2_generate_keypair_hex() {
  Sm2Curve curve;
  for (;;) {
    const Bytes scalar = random_bytes(32);
    const Bignum d = bignum_from(scalar);
    // An out-of-range draw, including zero, is discarded and the loop draws again.
    if (!private_scalar_in_range(curve, *d)) continue;
    const Sm2PublicKey key = curve.public_key_of(*d);
    return {to_hex(key.point), to_hex(scalar)};
  }
}

Sm2PrivateKey sm2_private_key_from_hex(std::string_view hex) {
  // Example: 40 decoded bytes pass this check, and only the first 32 are used.
  const Bytes bytes = decode_hex_argument("SM2 private key", hex);
  if (bytes.size() < 32) {
    throw CryptoError("SM2 private key must be at least 32 bytes (64 hex digits), not " +
                      std::to_string(bytes.size()) + " bytes");
  }
  Sm2PrivateKey key;
  std::copy_n(bytes.begin(), 32, key.scalar.begin());  // further bytes are ignored
  Sm2Curve curve;
  const Bignum d = bignum_from(key.scalar);
  if (!private_scalar_in_range(curve, *d)) {
    throw CryptoError("SM2 private key is out of range (it must lie between 1 and n - 2)");
  }
  key.public_key = curve.public_key_of(*d);
  return key;
}

// Accepts the 33- and 65-byte forms described at sm2_public_key_from_bytes.
Sm2PublicKey sm2_public_key_from_hex(std::string_view hex) {
  return sm2_public_key_from_bytes(decode_hex_argument("SM2 public key", hex));
}

}  // namespace quorvane::crypto
