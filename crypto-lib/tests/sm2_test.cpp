/*
 * Tests the library's SM2 API: parsing keys from hex, signing and verifying, encrypting and
 * decrypting, and the DER and ASN.1 conversions in detail. Most tests start from a freshly
 * generated pair and check error paths through error_of and substrings of CryptoError messages.
 * The last fixture writes the pair as SPKI and SEC1 PEM files and runs the openssl command line in
 * both directions. Each side signs or encrypts and the other verifies or decrypts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <set>

#include "quorvane/crypto/sm2.hpp"
#include "sm2_encoding.hpp"
#include "sm2_fixtures.hpp"

namespace quorvane::crypto {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace testing;

// Holds the hex that sm2_generate_keypair_hex returns: 130 digits starting 04 for the public point
// and 64 digits for the scalar, as the first key test checks.
struct Pair {
  std::string public_hex;
  std::string private_hex;
};

Pair fresh_pair() {
  auto [pub, priv] = sm2_generate_keypair_hex();
  return {pub, priv};
}

// Turns 65-byte uncompressed hex into 33-byte compressed hex: 02 or 03 by the parity of Y's last
// byte, followed by the 64 digits of X.
std::string compressed(const std::string& public_hex) {
  const Bytes p = from_hex(public_hex);
  const std::string prefix = (p[64] & 1) ? "03" : "02";
  return prefix + public_hex.substr(2, 64);
}

// Flips the lowest bit of the byte at index byte, counted in bytes rather than hex digits.
std::string flip_hex_byte(std::string hex, std::size_t byte) {
  Bytes b = from_hex(hex);
  b[byte] ^= 0x01;
  return to_hex(b);
}

// Returns the CryptoError message, or a marker when f does not throw, so the actual outcome is
// printed; other exceptions escape.
template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const CryptoError& e) {
    return e.what();
  }
  return "(no error)";
}

// ---- keys -------------------------------------------------------------------

TEST(Sm2Keys, GeneratedPairsHaveTheFixedFormsAndMatch) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const Pair pair = fresh_pair();
    ASSERT_EQ(pair.public_hex.size(), 130u);
    EXPECT_THAT(pair.public_hex, StartsWith("04"));
    ASSERT_EQ(pair.private_hex.size(), 64u);
    EXPECT_EQ(to_hex(sm2_private_key_from_hex(pair.private_hex).public_key.point), pair.public_hex);
    seen.insert(pair.private_hex);
  }
  // Twenty distinct scalars from twenty calls.
  EXPECT_EQ(seen.size(), 20u);
}

TEST(Sm2Keys, ScalarOneGivesTheGenerator) {
  // A 64-digit scalar of 1 gives 1·G, which is 04 followed by Gx and Gy.
  const std::string one = std::string(62, '0') + "01";
  EXPECT_EQ(to_hex(sm2_private_key_from_hex(one).public_key.point),
            std::string("04") + sm2_gx + sm2_gy);
}

TEST(Sm2Keys, PrivateKeyRange) {
  const std::string n = sm2_n;
  // n ends in 23, so ending it in 22 or 21 gives n - 1 or n - 2 without a borrow.
  const std::string n_minus_1 = n.substr(0, 62) + "22";
  const std::string n_minus_2 = n.substr(0, 62) + "21";
  EXPECT_NO_THROW(sm2_private_key_from_hex(n_minus_2));
  // The accepted range is 1 to n - 2. Zero, n - 1, n and the all-f value are all rejected.
  for (const std::string& bad : {std::string(64, '0'), n_minus_1, n, std::string(64, 'f')}) {
    EXPECT_THAT(error_of([&] { sm2_private_key_from_hex(bad); }), HasSubstr("out of range")) << bad;
  }
}

TEST(Sm2Keys, PrivateKeyHexRules) {
  const Pair pair = fresh_pair();
  // Longer hex: the first 32 bytes are the key.
  EXPECT_EQ(sm2_private_key_from_hex(pair.private_hex + "abcdef").public_key.point,
            sm2_private_key_from_hex(pair.private_hex).public_key.point);
  // 62 digits is 31 bytes, one byte short.
  EXPECT_THAT(error_of([&] { sm2_private_key_from_hex(pair.private_hex.substr(0, 62)); }),
              HasSubstr("at least 32 bytes"));
  EXPECT_THAT(error_of([&] { sm2_private_key_from_hex(""); }), HasSubstr("at least 32 bytes"));
  // The whole text must be valid hex, not just the 64 digits that are used, so 65 digits fails.
  EXPECT_THAT(error_of([&] { sm2_private_key_from_hex(pair.private_hex + "a"); }),
              HasSubstr("SM2 private key: invalid hex text"));
  EXPECT_THAT(error_of([&] { sm2_private_key_from_hex("zz" + pair.private_hex.substr(2)); }),
              HasSubstr("not a hex digit"));
}

TEST(Sm2Keys, PublicKeyForms) {
  const Pair pair = fresh_pair();
  const std::string body = pair.public_hex.substr(2);
  const std::string x = body.substr(0, 64);
  const Bytes expected = from_hex(pair.public_hex);
  const auto point_of = [](const std::string& hex) {
    const Sm2PublicKey key = sm2_public_key_from_hex(hex);
    return Bytes(key.point.begin(), key.point.end());
  };
  EXPECT_EQ(point_of(pair.public_hex), expected);
  EXPECT_EQ(point_of(compressed(pair.public_hex)), expected);
  std::string upper = pair.public_hex;
  // Upper-case hex digits are accepted.
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  EXPECT_EQ(point_of(upper), expected);
  // The first byte of the 65-byte form is not examined.
  EXPECT_EQ(point_of("00" + body), expected);
  EXPECT_EQ(point_of("07" + body), expected);

  // The other prefix still parses, but to the point with the other Y.
  const std::string wrong_parity = (compressed(pair.public_hex)[1] == '2' ? "03" : "02") + x;
  EXPECT_NE(point_of(wrong_parity), expected);

  struct Bad {
    std::string hex;
    const char* part;
  };
  // Each message names the byte length it received, and for 33 and 65 bytes also the prefix. So 04
  // is accepted only at 65 bytes, and 02 or 03 only at 33.
  const Bad cases[] = {
      {"", "not 0 bytes"},
      {"04" + x, "not 33 bytes beginning 04"},
      {"02" + body, "not 65 bytes beginning 02"},
      {"03" + body, "not 65 bytes beginning 03"},
      {body, "not 64 bytes"},
      {pair.public_hex + "00", "not 66 bytes"},
      {pair.public_hex.substr(0, 128) + (pair.public_hex.substr(128) == "00" ? "01" : "00"),
       "not a point on the curve"},
      {pair.public_hex.substr(1), "invalid hex"},
  };
  for (const Bad& c : cases) {
    EXPECT_THAT(error_of([&] { sm2_public_key_from_hex(c.hex); }), HasSubstr(c.part)) << c.hex;
  }
}

// An X on the curve exactly when X^3 + aX + b is a square mod p (Euler's criterion).
TEST(Sm2Keys, CompressedXWithoutSquareRootIsRejected) {
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM *p = nullptr, *a = nullptr, *b = nullptr, *x = nullptr;
  BN_hex2bn(&p, sm2_p);
  BN_hex2bn(&a, sm2_a);
  BN_hex2bn(&b, sm2_b);
  BN_hex2bn(&x, sm2_gx);
  BIGNUM* rhs = BN_new();
  BIGNUM* t = BN_new();
  // e = (p - 1) / 2 is the exponent for Euler's criterion: rhs^e is 1 for a nonzero square.
  BIGNUM* e = BN_dup(p);
  BN_sub_word(e, 1);
  BN_rshift1(e, e);
  int accepted = 0, rejected = 0;
  // Tests 16 consecutive X values starting at Gx, which is on the curve. The counts at the end
  // require at least one non-square among them.
  for (int i = 0; i < 16; ++i, BN_add_word(x, 1)) {
    BN_mod_sqr(t, x, p, ctx);
    BN_mod_add(t, t, a, p, ctx);
    BN_mod_mul(rhs, t, x, p, ctx);
    // rhs = (x^2 + a)·x + b = x^3 + ax + b mod p.
    BN_mod_add(rhs, rhs, b, p, ctx);
    BN_mod_exp(t, rhs, e, p, ctx);
    // Zero counts as a square with root 0, but its power is 0, not 1, so it needs its own test.
    const bool square = BN_is_one(t) || BN_is_zero(rhs);
    unsigned char xb[32];
    BN_bn2binpad(x, xb, 32);
    // Prefix 02 suffices: p is odd, so one of y and p - y is even.
    const std::string hex = "02" + to_hex(ByteView(xb, 32));
    if (square) {
      EXPECT_NO_THROW(sm2_public_key_from_hex(hex)) << hex;
      ++accepted;
    } else {
      EXPECT_THAT(error_of([&] { sm2_public_key_from_hex(hex); }), HasSubstr("no point on the curve"));
      ++rejected;
    }
  }
  EXPECT_GT(accepted, 0);
  EXPECT_GT(rejected, 0);
  for (BIGNUM* n : {p, a, b, x, rhs, t, e}) BN_free(n);
  BN_CTX_free(ctx);
}

// ---- signatures -------------------------------------------------------------

TEST(Sm2Sign, SignsAndVerifiesWithEitherPublicForm) {
  const Pair pair = fresh_pair();
  // The messages are empty, multibyte UTF-8 and 10000 bytes long; each signature is 128 hex
  // digits.
  for (const std::string& message : std::vector<std::string>{"", "abc", "中文消息", std::string(10000, 'x')}) {
    const std::string sig = sm2_sign_hex(message, pair.private_hex);
    ASSERT_EQ(sig.size(), 128u);
    EXPECT_TRUE(sm2_verify_hex(message, sig, pair.public_hex));
    EXPECT_TRUE(sm2_verify_hex(message, sig, compressed(pair.public_hex)));
  }
}

TEST(Sm2Sign, SignaturesAreRandomised) {
  const Pair pair = fresh_pair();
  const std::string a = sm2_sign_hex("same text", pair.private_hex);
  const std::string b = sm2_sign_hex("same text", pair.private_hex);
  // Two signatures of the same text differ, and both verify.
  EXPECT_NE(a, b);
  EXPECT_TRUE(sm2_verify_hex("same text", a, pair.public_hex));
  EXPECT_TRUE(sm2_verify_hex("same text", b, pair.public_hex));
}

TEST(Sm2Sign, LongPrivateHexSignsAsItsFirst64Digits) {
  const Pair pair = fresh_pair();
  // Digits beyond the first 64 of the private hex are ignored.
  const std::string sig = sm2_sign_hex("m", pair.private_hex + "00ff00ff");
  EXPECT_TRUE(sm2_verify_hex("m", sig, pair.public_hex));
}

TEST(Sm2Verify, FalseCases) {
  const Pair pair = fresh_pair();
  const Pair other = fresh_pair();
  const std::string sig = sm2_sign_hex("message", pair.private_hex);
  const std::string n = sm2_n;
  const std::string r = sig.substr(0, 64);
  const std::string s = sig.substr(64);
  // r + s = n: t would be zero.
  BIGNUM *bn_n = nullptr, *bn_r = nullptr;
  BN_hex2bn(&bn_n, sm2_n);
  BN_hex2bn(&bn_r, r.c_str());
  BIGNUM* bn_s = BN_new();
  // s = n - r; r is below n in a valid signature, so s is positive.
  BN_sub(bn_s, bn_n, bn_r);
  unsigned char sb[32];
  BN_bn2binpad(bn_s, sb, 32);
  const std::string s_for_zero_t = to_hex(ByteView(sb, 32));
  BN_free(bn_n);
  BN_free(bn_r);
  BN_free(bn_s);

  struct Case {
    const char* name;
    std::string message, signature, key;
  };
  // Every case must return false rather than throw, because the hex and lengths stay valid.
  const Case cases[] = {
      {"changed message", "messagE", sig, pair.public_hex},
      {"other key", "message", sig, other.public_hex},
      {"r = 0", "message", std::string(64, '0') + s, pair.public_hex},
      {"s = 0", "message", r + std::string(64, '0'), pair.public_hex},
      {"s = n", "message", r + n, pair.public_hex},
      {"r = n", "message", n + s, pair.public_hex},
      {"r + s = n", "message", r + s_for_zero_t, pair.public_hex},
      {"r changed", "message", flip_hex_byte(sig, 31), pair.public_hex},
      {"s changed", "message", flip_hex_byte(sig, 40), pair.public_hex},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(sm2_verify_hex(c.message, c.signature, c.key)) << c.name;
  }
}

TEST(Sm2Verify, ExtraSignatureBytesAreIgnored) {
  const Pair pair = fresh_pair();
  const std::string sig = sm2_sign_hex("message", pair.private_hex);
  // Only the first 64 signature bytes are read.
  EXPECT_TRUE(sm2_verify_hex("message", sig + "0102", pair.public_hex));
}

TEST(Sm2Verify, Errors) {
  const Pair pair = fresh_pair();
  const std::string sig = sm2_sign_hex("message", pair.private_hex);
  // 126 digits is 63 bytes.
  EXPECT_THAT(error_of([&] { sm2_verify_hex("message", sig.substr(0, 126), pair.public_hex); }),
              HasSubstr("at least 64 bytes"));
  EXPECT_THAT(error_of([&] { sm2_verify_hex("message", sig.substr(1), pair.public_hex); }),
              HasSubstr("SM2 signature: invalid hex"));
  EXPECT_THAT(error_of([&] { sm2_verify_hex("message", sig, pair.public_hex.substr(2)); }),
              HasSubstr("SM2 public key must be"));
  EXPECT_THAT(error_of([&] { sm2_verify_hex("message", sig, "xyz"); }), HasSubstr("invalid hex"));
}

TEST(Sm2Encoding, SignatureDerConversion) {
  // r = 1 and s = 2, each padded to 32 bytes. DER keeps the minimal integers 020101 and 020102
  // inside a 6-byte sequence.
  const Bytes small = from_hex(std::string(62, '0') + "01" + std::string(62, '0') + "02");
  EXPECT_EQ(to_hex(detail::sm2_signature_to_der(small)), "3006020101020102");
  // A high bit needs a leading zero byte in DER.
  const Bytes high = from_hex(std::string(64, 'f') + "80" + std::string(62, '0'));
  const Bytes der = detail::sm2_signature_to_der(high);
  EXPECT_EQ(to_hex(der), "3046022100" + std::string(64, 'f') + "02210080" + std::string(62, '0'));
  EXPECT_EQ(detail::sm2_signature_from_der(der), high);
  EXPECT_EQ(detail::sm2_signature_from_der(detail::sm2_signature_to_der(small)), small);
  // A sequence whose declared length runs past the data is rejected.
  EXPECT_THROW(detail::sm2_signature_from_der(from_hex("300602010102")), CryptoError);
}

// ---- encryption -------------------------------------------------------------

TEST(Sm2Encrypt, LayoutAndRoundTrip) {
  const Pair pair = fresh_pair();
  for (const std::string& text : std::vector<std::string>{"a", "中文 text", std::string(5000, 'z')}) {
    const std::string hex = sm2_encrypt_hex(text, pair.public_hex);
    // The cipher text is 33 bytes of C1 plus 32 bytes of C3 longer than the text, so it has 2 ×
    // (size + 65) hex digits.
    ASSERT_EQ(hex.size(), 2 * (text.size() + 65));
    // The first byte is the compressed prefix of C1.
    EXPECT_TRUE(hex.starts_with("02") || hex.starts_with("03")) << hex;
    EXPECT_EQ(sm2_decrypt_hex(hex, pair.private_hex), text);
  }
}

TEST(Sm2Encrypt, IsRandomisedAndWorksWithTheCompressedKey) {
  const Pair pair = fresh_pair();
  const std::string a = sm2_encrypt_hex("x", pair.public_hex);
  const std::string b = sm2_encrypt_hex("x", compressed(pair.public_hex));
  EXPECT_NE(a, b);
  EXPECT_EQ(sm2_decrypt_hex(a, pair.private_hex), "x");
  EXPECT_EQ(sm2_decrypt_hex(b, pair.private_hex), "x");
}

TEST(Sm2Encrypt, ByteFormAndC3) {
  const Pair pair = fresh_pair();
  const Sm2PublicKey key = sm2_public_key_from_hex(pair.public_hex);
  const Bytes plain{0x00, 0xff, 0x10};
  const Bytes cipher = sm2_encrypt_bytes(plain, key);
  ASSERT_EQ(cipher.size(), plain.size() + 65);
  EXPECT_EQ(sm2_decrypt_bytes(cipher, sm2_private_key_from_hex(pair.private_hex)), plain);
  // Not UTF-8: only the text form refuses it.
  EXPECT_THAT(error_of([&] { sm2_decrypt_hex(to_hex(cipher), pair.private_hex); }), HasSubstr("UTF-8"));
}

TEST(Sm2Decrypt, DamageAnywhereOrAWrongKeyFails) {
  const Pair pair = fresh_pair();
  const Pair other = fresh_pair();
  const std::string text = "sealed key";
  const std::string hex = sm2_encrypt_hex(text, pair.public_hex);
  // A wrong key gives a different d·C1, so the C3 hash no longer matches.
  EXPECT_THAT(error_of([&] { sm2_decrypt_hex(hex, other.private_hex); }), HasSubstr("C3 does not match"));
  const std::size_t size = hex.size() / 2;
  // For the 10-byte text there are 75 bytes in all. Bytes 1, 20 and 32 are in C1, 33 and 38 are in
  // C2 (33 to 42), and size - 32 and size - 1 are in C3.
  for (std::size_t at : {std::size_t{1}, std::size_t{20}, std::size_t{32}, std::size_t{33},
                         std::size_t{38}, size - 32, size - 1}) {
    const std::string error = error_of([&] { sm2_decrypt_hex(flip_hex_byte(hex, at), pair.private_hex); });
    EXPECT_THAT(error, ::testing::AnyOf(HasSubstr("C3 does not match"), HasSubstr("C1 is not a point")))
        << "byte " << at;
  }
  // Byte 0 toggles between 02 and 03.
  EXPECT_THAT(error_of([&] { sm2_decrypt_hex(flip_hex_byte(hex, 0), pair.private_hex); }),
              ::testing::AnyOf(HasSubstr("C3 does not match"), HasSubstr("not a compressed point")));
}

TEST(Sm2Decrypt, Errors) {
  const Pair pair = fresh_pair();
  const std::string hex = sm2_encrypt_hex("abc", pair.public_hex);
  // C1's prefix becomes 04 while its length stays 33 bytes.
  const std::string c1_uncompressed = "04" + hex.substr(2);
  struct Case {
    std::string hex, key;
    const char* part;
  };
  const Case cases[] = {
      {hex.substr(1), pair.private_hex, "SM2 cipher text: invalid hex"},
      {hex.substr(0, 130), pair.private_hex, "at least 66 bytes"},
      {"", pair.private_hex, "at least 66 bytes"},
      {c1_uncompressed, pair.private_hex, "not a compressed point"},
      {hex, pair.private_hex.substr(0, 60), "at least 32 bytes"},
      {hex, "q" + pair.private_hex.substr(1), "SM2 private key: invalid hex"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(error_of([&] { sm2_decrypt_hex(c.hex, c.key); }), HasSubstr(c.part)) << c.hex;
  }
}

TEST(Sm2Encrypt, Errors) {
  const Pair pair = fresh_pair();
  // Empty plain text is refused in both the hex and the byte form.
  EXPECT_THAT(error_of([&] { sm2_encrypt_hex("", pair.public_hex); }), HasSubstr("empty"));
  EXPECT_THAT(error_of([&] { sm2_encrypt_bytes({}, sm2_public_key_from_hex(pair.public_hex)); }),
              HasSubstr("empty"));
  // 128 digits is 64 bytes.
  EXPECT_THAT(error_of([&] { sm2_encrypt_hex("x", pair.public_hex.substr(0, 128)); }),
              HasSubstr("SM2 public key must be"));
}

TEST(Sm2Encoding, CipherTextAsn1Conversion) {
  const Pair pair = fresh_pair();
  const Bytes cipher = from_hex(sm2_encrypt_hex("hello", pair.public_hex));
  const Bytes der = detail::sm2_ciphertext_to_asn1(cipher);
  // The ASN.1 form is a SEQUENCE (0x30) and converts back to exactly the same C1||C2||C3 bytes.
  EXPECT_EQ(der[0], 0x30);
  EXPECT_EQ(detail::sm2_ciphertext_from_asn1(der), cipher);
  // C3 precedes C2 in the ASN.1 form.
  const Bytes c3(cipher.end() - 32, cipher.end());
  const Bytes c2(cipher.begin() + 33, cipher.end() - 32);
  const std::string der_hex = to_hex(der);
  // 0420 starts a 32-byte OCTET STRING (C3) and 0405 a 5-byte one (C2 for hello); C3 must come
  // first.
  EXPECT_LT(der_hex.find("0420" + to_hex(c3)), der_hex.find("0405" + to_hex(c2)));
}

// ---- against the openssl command line ---------------------------------------

class Sm2AgainstOpenssl : public ::testing::Test {
 protected:
  // The pair is written as SPKI and SEC1 PEM built from fixed DER prefixes, so openssl reads keys
  // that the library did not encode.
  void SetUp() override {
    pair_ = fresh_pair();
    public_pem_ = dir_.write("public.pem", pem("PUBLIC KEY", spki_der(pair_.public_hex)));
    private_pem_ =
        dir_.write("private.pem", pem("EC PRIVATE KEY", sec1_der(pair_.private_hex, pair_.public_hex)));
  }
  TempDir dir_;
  Pair pair_;
  std::filesystem::path public_pem_, private_pem_;
};

TEST_F(Sm2AgainstOpenssl, OpensslVerifiesOurSignatures) {
  for (const std::string& message : std::vector<std::string>{"", "abc", "中文"}) {
    const Bytes sig = from_hex(sm2_sign_hex(message, pair_.private_hex));
    // openssl reads DER signatures, so the raw r||s is converted first.
    const auto sig_file = dir_.write("sig.der", detail::sm2_signature_to_der(sig));
    const auto msg_file = dir_.write("msg", message);
    // With -rawin and -digest sm3, openssl hashes the whole message with Z_A itself, using the
    // identity given by distid.
    const auto cli = run_openssl({"pkeyutl", "-verify", "-rawin", "-digest", "sm3", "-pubin", "-inkey",
                                  public_pem_.string(), "-in", msg_file.string(), "-sigfile",
                                  sig_file.string(), "-pkeyopt", "distid:1234567812345678"});
    EXPECT_EQ(cli.exit_code, 0) << cli.err << to_hex(cli.out);
    // Another identity must not verify: the identity really is part of the signature.
    const auto other = run_openssl({"pkeyutl", "-verify", "-rawin", "-digest", "sm3", "-pubin", "-inkey",
                                    public_pem_.string(), "-in", msg_file.string(), "-sigfile",
                                    sig_file.string(), "-pkeyopt", "distid:1234567812345679"});
    // Only the last digit of the identity differs.
    EXPECT_NE(other.exit_code, 0);
  }
}

TEST_F(Sm2AgainstOpenssl, WeVerifyOpensslSignatures) {
  const std::string message = "signed by openssl";
  const auto msg_file = dir_.write("msg", message);
  const auto cli = run_openssl({"pkeyutl", "-sign", "-rawin", "-digest", "sm3", "-inkey",
                                private_pem_.string(), "-in", msg_file.string(), "-pkeyopt",
                                "distid:1234567812345678"});
  ASSERT_EQ(cli.exit_code, 0) << cli.err;
  // openssl writes a DER signature, which is converted back to r||s hex.
  const std::string sig = to_hex(detail::sm2_signature_from_der(cli.out));
  EXPECT_TRUE(sm2_verify_hex(message, sig, pair_.public_hex));
  EXPECT_FALSE(sm2_verify_hex(message + ".", sig, pair_.public_hex));
}

TEST_F(Sm2AgainstOpenssl, OpensslDecryptsOurCipherTexts) {
  // Lengths run from one byte to 3000 bytes, so for the longest text the KDF counter reaches 94.
  for (const std::string& text : std::vector<std::string>{"k", "a 32-byte key goes here........", std::string(3000, 'q')}) {
    const Bytes cipher = from_hex(sm2_encrypt_hex(text, pair_.public_hex));
    // openssl reads the ASN.1 form, which has C3 before C2.
    const auto in = dir_.write("ct.der", detail::sm2_ciphertext_to_asn1(cipher));
    const auto cli = run_openssl({"pkeyutl", "-decrypt", "-inkey", private_pem_.string(), "-in", in.string()});
    ASSERT_EQ(cli.exit_code, 0) << cli.err;
    EXPECT_EQ(std::string(cli.out.begin(), cli.out.end()), text);
  }
}

TEST_F(Sm2AgainstOpenssl, WeDecryptOpensslCipherTexts) {
  const std::string text = "encrypted by openssl";
  const auto in = dir_.write("plain", text);
  const auto cli = run_openssl({"pkeyutl", "-encrypt", "-pubin", "-inkey", public_pem_.string(), "-in", in.string()});
  ASSERT_EQ(cli.exit_code, 0) << cli.err;
  // The ASN.1 output is turned back into C1||C2||C3 before decrypting.
  const Bytes cipher = detail::sm2_ciphertext_from_asn1(cli.out);
  EXPECT_EQ(sm2_decrypt_hex(to_hex(cipher), pair_.private_hex), text);
}

TEST_F(Sm2AgainstOpenssl, OpensslDerivesTheSamePublicKey) {
  const auto cli = run_openssl({"pkey", "-in", private_pem_.string(), "-pubout", "-outform", "DER"});
  ASSERT_EQ(cli.exit_code, 0) << cli.err;
  // openssl derives the point from the SEC1 file, and its DER output must equal the SPKI built
  // from the generated public hex.
  EXPECT_EQ(to_hex(cli.out), to_hex(spki_der(pair_.public_hex)));
}

}  // namespace
}  // namespace quorvane::crypto
