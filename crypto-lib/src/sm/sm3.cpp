/*
 * Computes SM3 digests and HMAC-SM3 tags in one shot through OpenSSL's EVP digest and EVP_MAC
 * interfaces, with a fresh context for every call. The hex wrappers hash the bytes of the text as
 * given and return the result as hex.
 */
#include "quorvane/crypto/sm3.hpp"

#include <openssl/core_names.h>
#include <openssl/params.h>

#include "openssl_check.hpp"

namespace quorvane::crypto {

using namespace detail;

// Empty data is allowed and hashes the empty message.
Sm3Digest sm3(ByteView data) {
  MdCtx ctx(check(EVP_MD_CTX_new(), "SM3: cannot allocate a digest context"));
  check(EVP_DigestInit_ex(ctx.get(), EVP_sm3(), nullptr), "SM3: digest set-up failed");
  check(EVP_DigestUpdate(ctx.get(), data.data(), data.size()), "SM3: digest update failed");
  Sm3Digest digest{};
  unsigned int length = 0;
  check(EVP_DigestFinal_ex(ctx.get(), digest.data(), &length), "SM3: digest final failed");
  // Guards that the final step filled the whole Sm3Digest.
  if (length != digest.size()) throw CryptoError("SM3: unexpected digest length");
  return digest;
}

std::string sm3_hash_hex(std::string_view text) { return to_hex(sm3(as_bytes(text))); }

Sm3Digest hmac_sm3(ByteView key, ByteView message) {
  // HMAC is fetched by name from the default library context; SM3 is chosen through params at
  // init.
  Mac mac(check(EVP_MAC_fetch(nullptr, "HMAC", nullptr), "HMAC-SM3: HMAC is not available"));
  MacCtx ctx(check(EVP_MAC_CTX_new(mac.get()), "HMAC-SM3: cannot allocate a MAC context"));
  char digest_name[] = "SM3";
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest_name, 0),
      OSSL_PARAM_construct_end()};
  // A null key would mean "keep the previous key"; an empty key must be
  // passed as a real zero-length buffer so that it pads to 64 zero bytes.
  static constexpr std::uint8_t no_key = 0;
  // Pointing at no_key with a size of 0 keeps the key empty but non-null.
  const std::uint8_t* key_data = key.empty() ? &no_key : key.data();
  check(EVP_MAC_init(ctx.get(), key_data, key.size(), params), "HMAC-SM3: set-up failed");
  check(EVP_MAC_update(ctx.get(), message.data(), message.size()), "HMAC-SM3: update failed");
  Sm3Digest tag{};
  std::size_t length = 0;
  // tag.size() bounds how much EVP_MAC_final may write.
  check(EVP_MAC_final(ctx.get(), tag.data(), &length, tag.size()), "HMAC-SM3: final failed");
  if (length != tag.size()) throw CryptoError("HMAC-SM3: unexpected tag length");
  return tag;
}

std::string hmac_sm3_hex(std::string_view key, std::string_view message) {
  return to_hex(hmac_sm3(as_bytes(key), as_bytes(message)));
}

}  // namespace quorvane::crypto
