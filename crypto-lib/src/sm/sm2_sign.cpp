/*
 * Signs and verifies messages with SM2 over SM3 through OpenSSL's digest-sign interface,
 * exchanging signatures as hex of r || s. start builds a key context that carries the user
 * identity and attaches it to a new digest context. Only after that may EVP_DigestSignInit or
 * EVP_DigestVerifyInit run on the digest context, which then uses the attached key context.
 * Verification checks the range of r and s itself and reports a non-matching signature as false
 * rather than as an error.
 */
#include <openssl/err.h>

#include "sm2_curve.hpp"
#include "sm2_encoding.hpp"

namespace quorvane::crypto {

using namespace detail;

namespace {

// The default user identity of GB/T 32918; OpenSSL's own default is empty.
constexpr std::string_view default_id = "1234567812345678";

// Members are destroyed in reverse order of declaration, so md goes before pkey_ctx; pkey_ctx must
// stay declared first.
struct DigestSignature {
  PKeyCtx pkey_ctx;  // outlives md: the digest context only borrows it
  MdCtx md;
};

DigestSignature start(EVP_PKEY& pkey) {
  DigestSignature op{PKeyCtx(check(EVP_PKEY_CTX_new_from_pkey(nullptr, &pkey, nullptr),
                                   "SM2: cannot allocate a key context")),
                     MdCtx(check(EVP_MD_CTX_new(), "SM2: cannot allocate a digest context"))};
  // The identity is hashed into the value that precedes the message, so the signer and the
  // verifier must set the same one.
  check(EVP_PKEY_CTX_set1_id(op.pkey_ctx.get(), default_id.data(), default_id.size()),
        "SM2: cannot set the user identity");
  // Once attached, the Init calls use this key context, with its identity, instead of creating
  // their own.
  EVP_MD_CTX_set_pkey_ctx(op.md.get(), op.pkey_ctx.get());
  return op;
}

}  // namespace

// Returns 128 hex digits: OpenSSL's DER signature converted to r || s.
std::string sm2_sign_hex(std::string_view message, std::string_view private_key_hex) {
  const Sm2PrivateKey key = sm2_private_key_from_hex(private_key_hex);
  const PKey pkey = sm2_pkey(key);
  DigestSignature op = start(*pkey);
  check(EVP_DigestSignInit(op.md.get(), nullptr, EVP_sm3(), nullptr, pkey.get()),
        "SM2: signing set-up failed");
  const ByteView m = as_bytes(message);
  std::size_t length = 0;
  // The size query comes first. The DER length varies with the leading bytes of r and s, so der is
  // trimmed after the real call.
  check(EVP_DigestSign(op.md.get(), nullptr, &length, m.data(), m.size()), "SM2: signing failed");
  Bytes der(length);
  check(EVP_DigestSign(op.md.get(), der.data(), &length, m.data(), m.size()), "SM2: signing failed");
  der.resize(length);
  return to_hex(sm2_signature_from_der(der));
}

bool sm2_verify_hex(std::string_view message, std::string_view signature_hex,
                    std::string_view public_key_hex) {
  const Bytes signature = decode_hex_argument("SM2 signature", signature_hex);
  if (signature.size() < 64) {
    throw CryptoError("SM2 signature must be at least 64 bytes (128 hex digits), not " +
                      std::to_string(signature.size()) + " bytes");
  }
  const Sm2PublicKey key = sm2_public_key_from_hex(public_key_hex);
  // Example: a 70-byte signature uses bytes 0..63.
  const ByteView r_s = ByteView(signature).first(64);  // further bytes are ignored

  // r and s outside [1, n - 1], or r + s = n, never verify.
  Sm2Curve curve;
  const Bignum r = bignum_from(r_s.first(32));
  const Bignum s = bignum_from(r_s.subspan(32));
  // t = (r + s) mod n. With both r and s below n, t is zero exactly when r + s = n.
  Bignum t(check(BN_new(), "SM2: cannot allocate a number"));
  check(BN_mod_add(t.get(), r.get(), s.get(), curve.order.get(), curve.bn_ctx.get()),
        "SM2: big-number arithmetic failed");
  if (BN_is_zero(r.get()) || BN_is_zero(s.get()) || BN_cmp(r.get(), curve.order.get()) >= 0 ||
      BN_cmp(s.get(), curve.order.get()) >= 0 || BN_is_zero(t.get())) {
    return false;
  }

  const PKey pkey = sm2_pkey(key);
  DigestSignature op = start(*pkey);
  check(EVP_DigestVerifyInit(op.md.get(), nullptr, EVP_sm3(), nullptr, pkey.get()),
        "SM2: verification set-up failed");
  const Bytes der = sm2_signature_to_der(r_s);
  const ByteView m = as_bytes(message);
  // Any result other than 1 or 0 is an OpenSSL failure and is thrown below.
  const int rc = EVP_DigestVerify(op.md.get(), der.data(), der.size(), m.data(), m.size());
  if (rc == 1) return true;
  if (rc == 0) {
    ERR_clear_error();  // a signature that does not verify is an answer, not a failure
    return false;
  }
  throw_openssl_error("SM2: verification failed");
}

}  // namespace quorvane::crypto
