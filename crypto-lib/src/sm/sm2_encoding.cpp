/*
 * Converts SM2 signatures and cipher texts between the library's flat byte layouts and the DER
 * structures that OpenSSL reads and writes. Signatures move between r || s and an ECDSA_SIG.
 * Cipher texts move between C1 || C2 || C3 and a four-item ASN.1 sequence holding C1's x and y,
 * then C3, then C2. The anonymous helpers build and read that sequence item by item, and each
 * direction that touches C1 uses an Sm2Curve so that OpenSSL checks the point lies on the curve.
 * Encoding follows OpenSSL's two-pass i2d pattern: one call returns the length and a second call
 * writes.
 */
#include "sm2_encoding.hpp"

#include <openssl/asn1.h>
#include <openssl/ec.h>

#include "sm2_curve.hpp"

namespace quorvane::crypto::detail {

namespace {

using EcdsaSig = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG_free>>;
using Asn1Type = std::unique_ptr<ASN1_TYPE, Deleter<ASN1_TYPE_free>>;
using Asn1Integer = std::unique_ptr<ASN1_INTEGER, Deleter<ASN1_INTEGER_free>>;
using Asn1OctetString = std::unique_ptr<ASN1_OCTET_STRING, Deleter<ASN1_OCTET_STRING_free>>;

// sk_ASN1_TYPE_pop_free frees each item and then the stack, so one Sequence owns the whole tree
// that push_integer and push_octets build.
void free_sequence(ASN1_SEQUENCE_ANY* seq) { sk_ASN1_TYPE_pop_free(seq, ASN1_TYPE_free); }
using Sequence = std::unique_ptr<ASN1_SEQUENCE_ANY, Deleter<free_sequence>>;

// C1 in compressed form is one prefix byte plus a 32-byte x coordinate; C3 is 32 bytes.
constexpr std::size_t c1_size = 33;
constexpr std::size_t c3_size = 32;

// Ownership passes in steps. ASN1_TYPE_set hands the integer to item, and item is released only
// after the push succeeds, so a failed push frees both through item's deleter.
void push_integer(ASN1_SEQUENCE_ANY& seq, const BIGNUM& value) {
  Asn1Integer integer(check(BN_to_ASN1_INTEGER(&value, nullptr), "SM2: cannot encode an integer"));
  Asn1Type item(check(ASN1_TYPE_new(), "SM2: cannot allocate an ASN.1 item"));
  ASN1_TYPE_set(item.get(), V_ASN1_INTEGER, integer.release());
  check(sk_ASN1_TYPE_push(&seq, item.get()), "SM2: cannot build the cipher text");
  item.release();
}

// This uses the same ownership steps as push_integer. ASN1_OCTET_STRING_set copies the bytes, and
// checked_int rejects a length that does not fit in an int.
void push_octets(ASN1_SEQUENCE_ANY& seq, ByteView bytes) {
  Asn1OctetString octets(check(ASN1_OCTET_STRING_new(), "SM2: cannot allocate an ASN.1 string"));
  check(ASN1_OCTET_STRING_set(octets.get(), bytes.data(), checked_int(bytes.size(), "SM2 cipher text")),
        "SM2: cannot encode a byte string");
  Asn1Type item(check(ASN1_TYPE_new(), "SM2: cannot allocate an ASN.1 item"));
  ASN1_TYPE_set(item.get(), V_ASN1_OCTET_STRING, octets.release());
  check(sk_ASN1_TYPE_push(&seq, item.get()), "SM2: cannot build the cipher text");
  item.release();
}

// Returns the item at index only if it exists and has the given ASN.1 type. A missing index makes
// sk_ASN1_TYPE_value return null, and that case is reported the same way as a wrong type. Checking
// the type first is what makes it valid to read the matching member of the value union afterwards.
const ASN1_TYPE& item_of(const ASN1_SEQUENCE_ANY& seq, int index, int type) {
  const ASN1_TYPE* item = sk_ASN1_TYPE_value(&seq, index);
  if (item == nullptr || ASN1_TYPE_get(item) != type) {
    throw CryptoError("SM2: OpenSSL cipher text has an unexpected structure");
  }
  return *item;
}

// Precondition: item holds an OCTET STRING, which item_of guarantees. The view borrows the
// sequence's storage, so it is valid only while that sequence lives.
ByteView octets_of(const ASN1_TYPE& item) {
  const ASN1_STRING* s = item.value.octet_string;
  return {ASN1_STRING_get0_data(s), static_cast<std::size_t>(ASN1_STRING_length(s))};
}

}  // namespace

// Splits the 64 bytes into two 32-byte big-endian numbers, r first and s second.
Bytes sm2_signature_to_der(ByteView r_s) {
  if (r_s.size() != 64) throw CryptoError("SM2 signature must be 64 bytes");
  Bignum r = bignum_from(r_s.first(32));
  Bignum s = bignum_from(r_s.subspan(32, 32));
  EcdsaSig sig(check(ECDSA_SIG_new(), "SM2: cannot allocate a signature"));
  // ECDSA_SIG_set0 takes ownership of r and s only when it succeeds, so they are released
  // afterwards. If it fails, check throws first and the Bignums still free them.
  check(ECDSA_SIG_set0(sig.get(), r.get(), s.get()), "SM2: cannot set the signature");
  r.release();
  s.release();
  // The first pass, with a null output, returns only the encoded length; the second pass writes
  // into der and advances p.
  const int length = check(i2d_ECDSA_SIG(sig.get(), nullptr), "SM2: cannot encode the signature");
  Bytes der(static_cast<std::size_t>(length));
  unsigned char* p = der.data();
  check(i2d_ECDSA_SIG(sig.get(), &p), "SM2: cannot encode the signature");
  return der;
}

// Inverse of sm2_signature_to_der: r and s are each passed through bignum_to_32 and joined as r ||
// s.
Bytes sm2_signature_from_der(ByteView der) {
  const unsigned char* p = der.data();
  EcdsaSig sig(check(d2i_ECDSA_SIG(nullptr, &p, checked_int(der.size(), "SM2 signature")),
                     "SM2: cannot decode the DER signature"));
  // d2i advances p past what it parsed, so p stopping short of the end means there are extra
  // bytes.
  if (p != der.data() + der.size()) throw CryptoError("SM2: bytes after the DER signature");
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  // r and s stay owned by sig; they are only read here.
  ECDSA_SIG_get0(sig.get(), &r, &s);
  Bytes out = bignum_to_32(*r);
  const Bytes s_bytes = bignum_to_32(*s);
  out.insert(out.end(), s_bytes.begin(), s_bytes.end());
  return out;
}

// Example: a 70-byte input splits into C1 = bytes 0..32, C2 = the 5 bytes 33..37, and C3 = the
// last 32 bytes. The minimum of 66 bytes leaves C2 one byte long.
Bytes sm2_ciphertext_to_asn1(ByteView c1_c2_c3) {
  if (c1_c2_c3.size() < c1_size + 1 + c3_size) {
    throw CryptoError("SM2 cipher text must be at least 66 bytes, not " +
                      std::to_string(c1_c2_c3.size()));
  }
  const ByteView c1 = c1_c2_c3.first(c1_size);
  const ByteView c2 = c1_c2_c3.subspan(c1_size, c1_c2_c3.size() - c1_size - c3_size);
  const ByteView c3 = c1_c2_c3.last(c3_size);
  // Only the compressed form passes. A 04 prefix is rejected before any curve work is done.
  if (c1[0] != 0x02 && c1[0] != 0x03) {
    throw CryptoError("SM2 cipher text: C1 is not a compressed point (first byte " +
                      to_hex(c1.first(1)) + ")");
  }
  Sm2Curve curve;
  // point_from_octets receives the message to report when C1 does not decode to a point on the
  // curve.
  const Point point = curve.point_from_octets(c1, "SM2 cipher text: C1 is not a point on the curve");
  Bignum x(check(BN_new(), "SM2: cannot allocate a number"));
  Bignum y(check(BN_new(), "SM2: cannot allocate a number"));
  // OpenSSL's sequence stores C1 as explicit x and y, so the compressed point is expanded to
  // affine coordinates.
  check(EC_POINT_get_affine_coordinates(curve.group.get(), point.get(), x.get(), y.get(),
                                        curve.bn_ctx.get()),
        "SM2: cannot read the coordinates of C1");

  // The item order x, y, C3, C2 is the layout that sm2_ciphertext_from_asn1 reads back by index.
  Sequence seq(check(sk_ASN1_TYPE_new_null(), "SM2: cannot allocate the cipher text"));
  push_integer(*seq, *x);
  push_integer(*seq, *y);
  push_octets(*seq, c3);
  push_octets(*seq, c2);
  const int length = check(i2d_ASN1_SEQUENCE_ANY(seq.get(), nullptr), "SM2: cannot encode the cipher text");
  Bytes der(static_cast<std::size_t>(length));
  unsigned char* p = der.data();
  check(i2d_ASN1_SEQUENCE_ANY(seq.get(), &p), "SM2: cannot encode the cipher text");
  return der;
}

// Accepts exactly one DER sequence of four items and returns C1 (compressed) || C2 || C3. C2 may
// have any length here, including zero.
Bytes sm2_ciphertext_from_asn1(ByteView der) {
  const unsigned char* p = der.data();
  Sequence seq(check(d2i_ASN1_SEQUENCE_ANY(nullptr, &p, checked_int(der.size(), "SM2 cipher text")),
                     "SM2: cannot decode the ASN.1 cipher text"));
  // Trailing bytes or a different item count are refused before any item is read.
  if (p != der.data() + der.size() || sk_ASN1_TYPE_num(seq.get()) != 4) {
    throw CryptoError("SM2: OpenSSL cipher text has an unexpected structure");
  }
  Bignum x(check(ASN1_INTEGER_to_BN(item_of(*seq, 0, V_ASN1_INTEGER).value.integer, nullptr),
                 "SM2: cannot read C1x"));
  Bignum y(check(ASN1_INTEGER_to_BN(item_of(*seq, 1, V_ASN1_INTEGER).value.integer, nullptr),
                 "SM2: cannot read C1y"));
  const ByteView c3 = octets_of(item_of(*seq, 2, V_ASN1_OCTET_STRING));
  const ByteView c2 = octets_of(item_of(*seq, 3, V_ASN1_OCTET_STRING));
  // C2's length is not checked here; the caller compares it with the length it expects.
  if (c3.size() != c3_size) throw CryptoError("SM2: C3 is not 32 bytes");

  Sm2Curve curve;
  Point point(check(EC_POINT_new(curve.group.get()), "SM2: cannot allocate a point"));
  // Setting the coordinates fails when (x, y) is not on the curve; this is the point check for
  // this direction.
  check(EC_POINT_set_affine_coordinates(curve.group.get(), point.get(), x.get(), y.get(),
                                        curve.bn_ctx.get()),
        "SM2: C1 of the ASN.1 cipher text is not on the curve");
  // Re-compressing C1 makes the output 33 + |C2| + 32 bytes long.
  Bytes out = curve.point_to_octets(*point, POINT_CONVERSION_COMPRESSED);
  out.insert(out.end(), c2.begin(), c2.end());
  out.insert(out.end(), c3.begin(), c3.end());
  return out;
}

}  // namespace quorvane::crypto::detail
