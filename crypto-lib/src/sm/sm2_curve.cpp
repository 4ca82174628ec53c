#include "sm2_curve.hpp"

#include <algorithm>

#include <openssl/core_names.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

namespace quorvane::crypto::detail {

namespace {

using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM_free>>;

PKey pkey_from_params(OSSL_PARAM_BLD* builder, int selection) {
  check(OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, SN_sm2, 0),
        "SM2: cannot name the curve");
  Params params(check(OSSL_PARAM_BLD_to_param(builder), "SM2: cannot build key parameters"));
  PKeyCtx ctx(check(EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr),
                    "SM2: key type is not available"));
  check(EVP_PKEY_fromdata_init(ctx.get()), "SM2: key import set-up failed");
  EVP_PKEY* raw = nullptr;
  check(EVP_PKEY_fromdata(ctx.get(), &raw, selection, params.get()), "SM2: key import failed");
  return PKey(raw);
}

}  // namespace

Sm2Curve::Sm2Curve()
    : group(check(EC_GROUP_new_by_curve_name(NID_sm2), "SM2: curve is not available")),
      bn_ctx(check(BN_CTX_new(), "SM2: cannot allocate a big-number context")),
      order(check(BN_dup(EC_GROUP_get0_order(group.get())), "SM2: cannot read the curve order")) {}

Point Sm2Curve::point_from_octets(ByteView octets, std::string_view error) const {
  Point point(check(EC_POINT_new(group.get()), "SM2: cannot allocate a point"));
  // oct2point decompresses 02/03 forms and checks that the point is on the curve.
  check_input(EC_POINT_oct2point(group.get(), point.get(), octets.data(), octets.size(), bn_ctx.get()),
              error);
  return point;
}

Bytes Sm2Curve::point_to_octets(const EC_POINT& point, point_conversion_form_t form) const {
  Bytes out(65);
  const std::size_t n = EC_POINT_point2oct(group.get(), &point, form, out.data(), out.size(), bn_ctx.get());
  if (n == 0) throw_openssl_error("SM2: cannot encode a point");
  out.resize(n);
  return out;
}

Sm2PublicKey Sm2Curve::public_key_of(const BIGNUM& d) const {
  Point p(check(EC_POINT_new(group.get()), "SM2: cannot allocate a point"));
  check(EC_POINT_mul(group.get(), p.get(), &d, nullptr, nullptr, bn_ctx.get()),
        "SM2: scalar multiplication failed");
  const Bytes octets = point_to_octets(*p, POINT_CONVERSION_UNCOMPRESSED);
  Sm2PublicKey key;
  if (octets.size() != key.point.size()) throw CryptoError("SM2: public key is the point at infinity");
  std::copy(octets.begin(), octets.end(), key.point.begin());
  return key;
}

Bignum bignum_from(ByteView big_endian) {
  return Bignum(check(BN_bin2bn(big_endian.data(), static_cast<int>(big_endian.size()), nullptr),
                      "SM2: cannot read a number"));
}

Bytes bignum_to_32(const BIGNUM& value) {
  Bytes out(32);
  check(BN_bn2binpad(&value, out.data(), 32), "SM2: number does not fit in 32 bytes");
  return out;
}

Sm2PublicKey sm2_public_key_from_bytes(ByteView bytes) {
  const bool compressed_prefix = !bytes.empty() && (bytes[0] == 0x02 || bytes[0] == 0x03);
  Sm2Curve curve;
  Point point;
  if (bytes.size() == 33 && compressed_prefix) {
    point = curve.point_from_octets(bytes, "SM2 public key: X has no point on the curve");
  } else if (bytes.size() == 65 && !compressed_prefix) {
    Bytes octets(bytes.begin(), bytes.end());
    octets[0] = 0x04;
    point = curve.point_from_octets(octets, "SM2 public key is not a point on the curve");
  } else {
    throw CryptoError("SM2 public key must be 33 bytes beginning 02 or 03 (compressed) or 65 bytes "
                      "(uncompressed), not " + std::to_string(bytes.size()) + " bytes" +
                      (bytes.empty() ? "" : " beginning " + to_hex(bytes.first(1))));
  }
  const Bytes octets = curve.point_to_octets(*point, POINT_CONVERSION_UNCOMPRESSED);
  Sm2PublicKey key;
  std::copy(octets.begin(), octets.end(), key.point.begin());
  return key;
}

PKey sm2_pkey(const Sm2PrivateKey& key) {
  ParamBld builder(check(OSSL_PARAM_BLD_new(), "SM2: cannot allocate key parameters"));
  const Bignum d = bignum_from(key.scalar);
  check(OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()),
        "SM2: cannot pass the private key");
  check(OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY,
                                         key.public_key.point.data(), key.public_key.point.size()),
        "SM2: cannot pass the public key");
  return pkey_from_params(builder.get(), EVP_PKEY_KEYPAIR);
}

PKey sm2_pkey(const Sm2PublicKey& key) {
  ParamBld builder(check(OSSL_PARAM_BLD_new(), "SM2: cannot allocate key parameters"));
  check(OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, key.point.data(),
                                         key.point.size()),
        "SM2: cannot pass the public key");
  return pkey_from_params(builder.get(), EVP_PKEY_PUBLIC_KEY);
}

Bytes decode_hex_argument(std::string_view what, std::string_view hex) {
  try {
    return from_hex(hex);
  } catch (const CryptoError& e) {
    throw CryptoError(std::string(what) + ": " + e.what());
  }
}

}  // namespace quorvane::crypto::detail
