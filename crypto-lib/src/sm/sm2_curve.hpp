#pragma once
// The SM2 recommended curve through OpenSSL's EC_POINT and EVP_PKEY interfaces.
#include <string_view>

#include "openssl_check.hpp"
#include "quorvane/crypto/sm2.hpp"

namespace quorvane::crypto::detail {

// Everything one operation needs; built per call, nothing shared between threads.
struct Sm2Curve {
  Sm2Curve();
  Group group;
  BnCtx bn_ctx;
  Bignum order;  // n

  Point point_from_octets(ByteView octets, std::string_view error) const;
  Bytes point_to_octets(const EC_POINT& point, point_conversion_form_t form) const;
  // d·G in uncompressed form.
  Sm2PublicKey public_key_of(const BIGNUM& d) const;
};

Bignum bignum_from(ByteView big_endian);
Bytes bignum_to_32(const BIGNUM& value);

// The byte forms of a public key: 33 bytes beginning 02/03, or 65 bytes
// (the first byte, 04 by convention, is not examined).
Sm2PublicKey sm2_public_key_from_bytes(ByteView bytes);

PKey sm2_pkey(const Sm2PrivateKey& key);
PKey sm2_pkey(const Sm2PublicKey& key);

// Decodes a hex argument, naming it in the error.
Bytes decode_hex_argument(std::string_view what, std::string_view hex);

}  // namespace quorvane::crypto::detail
