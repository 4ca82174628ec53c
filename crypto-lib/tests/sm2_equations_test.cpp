// SM2 as GB/T 32918 writes it, recomputed here with plain curve arithmetic
// (OpenSSL's EC_POINT, not its SM2 module): the identity in Z_A, the
// verification equation, the KDF and the C1 || C2 || C3 layout.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <memory>

#include "quorvane/crypto/sm2.hpp"
#include "quorvane/crypto/sm3.hpp"
#include "sm2_fixtures.hpp"

namespace quorvane::crypto {
namespace {

using namespace testing;

// Deleter for Bn, so BIGNUMs are freed at the end of scope.
struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Reads the bytes as an unsigned big-endian integer; the string overload goes through from_hex
// first.
Bn bn(ByteView bytes) { return Bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr)); }
Bn bn(const std::string& hex) { return bn(from_hex(hex)); }

// Left-pads to 32 bytes, so a coordinate with fewer significant bytes is still hashed at full
// width.
Bytes be32(const BIGNUM* v) {
  Bytes out(32);
  BN_bn2binpad(v, out.data(), 32);
  return out;
}

void append(Bytes& out, ByteView more) { out.insert(out.end(), more.begin(), more.end()); }

// Owns the SM2 group and a BN_CTX and frees both in the destructor, which is why copying is
// deleted.
class Curve {
 public:
  Curve() : group_(EC_GROUP_new_by_curve_name(NID_sm2)), ctx_(BN_CTX_new()) {}
  ~Curve() {
    EC_GROUP_free(group_);
    BN_CTX_free(ctx_);
  }
  Curve(const Curve&) = delete;
  Curve& operator=(const Curve&) = delete;

  // (x, y) of u·G + v·Q, Q given as octets.
  std::pair<Bytes, Bytes> combine(const BIGNUM* u, const BIGNUM* v, ByteView q) const {
    EC_POINT* point_q = EC_POINT_new(group_);
    // EXPECT is used instead of ASSERT because gtest ASSERT works only in void functions; a
    // failure is recorded and the computation goes on.
    EXPECT_EQ(EC_POINT_oct2point(group_, point_q, q.data(), q.size(), ctx_), 1);
    EC_POINT* r = EC_POINT_new(group_);
    // EC_POINT_mul computes u·G + v·Q in one call; passing u = 0 gives v·Q alone.
    EXPECT_EQ(EC_POINT_mul(group_, r, u, point_q, v, ctx_), 1);
    Bn x(BN_new()), y(BN_new());
    EXPECT_EQ(EC_POINT_get_affine_coordinates(group_, r, x.get(), y.get(), ctx_), 1);
    EC_POINT_free(point_q);
    EC_POINT_free(r);
    return {be32(x.get()), be32(y.get())};
  }
  BN_CTX* ctx() const { return ctx_; }

 private:
  EC_GROUP* group_;
  BN_CTX* ctx_;
};

// Computes Z_A = SM3(ENTL || ID || a || b || Gx || Gy || Px || Py) for the default identity.
Bytes z_a(ByteView public_point) {
  // ENTL is the identity's length in bits as two big-endian bytes: 16 bytes × 8 = 128 = 0x0080.
  Bytes data{0x00, 0x80};
  append(data, as_bytes("1234567812345678"));
  for (const char* hex : {sm2_a, sm2_b, sm2_gx, sm2_gy}) append(data, from_hex(hex));
  // Skips the 04 prefix and takes X and Y, 32 bytes each, so the point must be in the 65-byte
  // form.
  append(data, public_point.subspan(1, 64));
  const Sm3Digest z = sm3(data);
  return Bytes(z.begin(), z.end());
}

TEST(Sm2Equations, SignatureSatisfiesTheVerificationEquationUnderTheDefaultIdentity) {
  const auto [public_hex, private_hex] = sm2_generate_keypair_hex();
  const Bytes point = from_hex(public_hex);
  const std::string message = "GB/T 32918.2";
  const Bytes sig = from_hex(sm2_sign_hex(message, private_hex));
  // The 64-byte signature is r followed by s, 32 big-endian bytes each.
  const Bn r = bn(ByteView(sig).first(32)), s = bn(ByteView(sig).subspan(32));
  const Bn n = bn(sm2_n);

  Bytes za_m = z_a(point);
  append(za_m, as_bytes(message));
  // e = SM3(Z_A || M), read as an integer.
  const Sm3Digest e_digest = sm3(za_m);
  const Bn e = bn(e_digest);

  Curve curve;
  Bn t(BN_new());
  // t = (r + s) mod n.
  ASSERT_EQ(BN_mod_add(t.get(), r.get(), s.get(), n.get(), curve.ctx()), 1);
  const auto [x1, y1] = curve.combine(s.get(), t.get(), point);  // s·G + t·P
  Bn big_r(BN_new());
  // The signature verifies when R = (e + x1) mod n equals r.
  ASSERT_EQ(BN_mod_add(big_r.get(), e.get(), bn(x1).get(), n.get(), curve.ctx()), 1);
  EXPECT_EQ(BN_cmp(big_r.get(), r.get()), 0);
}

// The standard KDF takes SM3 of Z followed by a 32-bit big-endian counter that starts at 1, joins
// the outputs and cuts them to length. For example, 62 bytes takes counters 1 and 2 (64 bytes) and
// drops the last 2.
Bytes kdf(const Bytes& z, std::size_t length) {
  Bytes out;
  for (std::uint32_t counter = 1; out.size() < length; ++counter) {
    Bytes block = z;
    for (int shift : {24, 16, 8, 0}) block.push_back(static_cast<std::uint8_t>(counter >> shift));
    const Sm3Digest d = sm3(block);
    append(out, d);
  }
  out.resize(length);
  return out;
}

TEST(Sm2Equations, CipherTextIsC1C2C3WithTheStandardKdf) {
  const auto [public_hex, private_hex] = sm2_generate_keypair_hex();
  // Longer than one SM3 output, so the KDF counter runs past 1.
  const std::string plain = "a plain text of more than thirty-two bytes, to run the counter";
  const Bytes cipher = from_hex(sm2_encrypt_hex(plain, public_hex));
  // The extra 65 bytes are the 33-byte compressed C1 and the 32-byte C3.
  ASSERT_EQ(cipher.size(), plain.size() + 65);
  const ByteView c1 = ByteView(cipher).first(33);
  const ByteView c2 = ByteView(cipher).subspan(33, plain.size());
  const ByteView c3 = ByteView(cipher).last(32);

  Curve curve;
  const Bn zero(BN_new());
  BN_zero(zero.get());
  // Computes d·C1 as 0·G + d·C1; its coordinates (x2, y2) are the KDF input.
  const auto [x2, y2] = curve.combine(zero.get(), bn(private_hex).get(), c1);  // d·C1
  Bytes z = x2;
  append(z, y2);
  const Bytes t = kdf(z, plain.size());
  Bytes m(plain.size());
  // C2 = M xor t, so applying xor again recovers M.
  for (std::size_t i = 0; i < m.size(); ++i) m[i] = c2[i] ^ t[i];
  EXPECT_EQ(std::string(m.begin(), m.end()), plain);

  Bytes x2_m_y2 = x2;
  append(x2_m_y2, m);
  append(x2_m_y2, y2);
  // C3 = SM3(x2 || M || y2).
  const Sm3Digest expected_c3 = sm3(x2_m_y2);
  EXPECT_TRUE(std::equal(c3.begin(), c3.end(), expected_c3.begin()));
}

}  // namespace
}  // namespace quorvane::crypto
