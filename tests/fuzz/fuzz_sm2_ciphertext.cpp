// The SM2 cipher-text decoder: C1 (compressed) || C2 || C3 bytes, their ASN.1
// form at the OpenSSL edge, and decryption under a fixed key.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "quorvane/crypto/sm2.hpp"
#include "sm2_encoding.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane::crypto;
  static const Sm2PrivateKey key =
      sm2_private_key_from_hex("3945208f7b2144b13f36e38ac6d39f95889393692860b51a42fb81ef4df7c5b8");
  const ByteView input(data, size);
  try {
    const Bytes der = detail::sm2_ciphertext_to_asn1(input);
    const Bytes back = detail::sm2_ciphertext_from_asn1(der);
    quorvane::fuzz::check(back == Bytes(input.begin(), input.end()), "the ASN.1 form does not round-trip");
  } catch (const CryptoError&) {
  }
  try {
    detail::sm2_ciphertext_from_asn1(input);
  } catch (const CryptoError&) {
  }
  try {
    sm2_decrypt_bytes(input, key);
  } catch (const CryptoError&) {
  }
  try {
    sm2_decrypt_hex(quorvane::fuzz::text_of(data, size),
                    "3945208f7b2144b13f36e38ac6d39f95889393692860b51a42fb81ef4df7c5b8");
  } catch (const CryptoError&) {
  }
  return 0;
}
