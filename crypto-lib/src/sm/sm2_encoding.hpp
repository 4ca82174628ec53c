#pragma once
// Conversions at the OpenSSL edge: OpenSSL speaks DER signatures and the
// ASN.1 cipher text SEQUENCE { C1x, C1y, C3, C2 }; the library speaks r || s
// and C1 (compressed) || C2 || C3.
#include "quorvane/crypto/bytes.hpp"

namespace quorvane::crypto::detail {

Bytes sm2_signature_to_der(ByteView r_s);  // 64 bytes in
Bytes sm2_signature_from_der(ByteView der);  // 64 bytes out

// C1 must be a compressed point on the curve; C2 must not be empty.
Bytes sm2_ciphertext_to_asn1(ByteView c1_c2_c3);
Bytes sm2_ciphertext_from_asn1(ByteView der);

}  // namespace quorvane::crypto::detail
