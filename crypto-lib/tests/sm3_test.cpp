/*
 * Checks the SM3 hash and HMAC-SM3 against fixed hex vectors, against the openssl command line,
 * and against a reference HMAC built here from sm3 alone. Digest lengths are chosen around the
 * 64-byte block and its padding. HMAC key lengths sit below, at and above 64 bytes. The key-length
 * rules are shown by comparing one hmac_sm3 call with another rather than with fixed outputs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "openssl_cli.hpp"
#include "quorvane/crypto/random.hpp"
#include "quorvane/crypto/sm3.hpp"

namespace quorvane::crypto {
namespace {

using testing::run_openssl;

// Joins n copies of s, and gives an empty string for n <= 0; repeat("abcd", 16) is 64 bytes,
// exactly one block.
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Sm3, PublishedVectors) {
  EXPECT_EQ(sm3_hash_hex("abc"), "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0");
  // A message filling a whole block still takes its padding in a second block, so this covers the
  // two-block path.
  EXPECT_EQ(sm3_hash_hex(repeat("abcd", 16)),
            "debe9ff92275b8a138604889c18e5a4d6fdb70e5387e5765293dcba39c0c5732");
  EXPECT_EQ(sm3_hash_hex(""), "1ab21d8355cfa17f8e61194831e81a8f22bec8c728fefb747ed035eb5082aa2b");
}

TEST(Sm3, HashesTheUtf8BytesUnchanged) {
  const std::string text = " 中文\r\n";
  // The hex form must equal the hex of sm3 over the string's own bytes, so the leading space and
  // the CR LF are hashed as they stand.
  EXPECT_EQ(sm3_hash_hex(text), to_hex(sm3(as_bytes(text))));
  // Dropping the trailing "\r\n" must change the digest, so no line ending is trimmed before
  // hashing.
  EXPECT_NE(sm3_hash_hex(" 中文"), sm3_hash_hex(text));
}

// Lengths around the 64-byte block and the 56-byte padding boundary.
TEST(Sm3, AgreesWithOpensslCommandLine) {
  // 55 is the longest message whose padding fits in its own block (55 + 1 + 8 = 64), while 56
  // spills into a second block; 119 and 120 are the same boundary one block later.
  for (std::size_t n : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u, 100000u}) {
    const Bytes data = random_bytes(n);
    const auto cli = run_openssl({"dgst", "-sm3", "-binary"}, data);
    // Stops this test on a failed openssl run and prints its error output, rather than comparing
    // against an empty result.
    ASSERT_EQ(cli.exit_code, 0) << cli.err;
    const Sm3Digest ours = sm3(data);
    EXPECT_EQ(to_hex(cli.out), to_hex(ours)) << "length " << n;
  }
}

// HMAC as RFC 2104 defines it, built on the (separately checked) SM3.
Sm3Digest reference_hmac(ByteView key_in, ByteView message) {
  Bytes key(key_in.begin(), key_in.end());
  // Only keys longer than 64 bytes are hashed first; a 65-byte key becomes 32 digest bytes, then
  // 32 zeros after the resize below.
  if (key.size() > 64) {
    const Sm3Digest d = sm3(key);
    key.assign(d.begin(), d.end());
  }
  key.resize(64, 0);
  Bytes inner(64), outer(64);
  for (std::size_t i = 0; i < 64; ++i) {
    inner[i] = key[i] ^ 0x36;
    outer[i] = key[i] ^ 0x5c;
  }
  inner.insert(inner.end(), message.begin(), message.end());
  // Computes the inner hash H((K xor 0x36) || message); the outer hash H((K xor 0x5c) || inner)
  // follows.
  const Sm3Digest inner_digest = sm3(inner);
  outer.insert(outer.end(), inner_digest.begin(), inner_digest.end());
  return sm3(outer);
}

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(HmacSm3, MatchesRfc2104AcrossKeyLengths) {
  const Bytes message = bytes_of("the quick brown fox");
  // 63 and 64 are used as given, while 65, 100 and 200 are hashed first; 0 becomes 64 zero bytes.
  for (std::size_t n : {0u, 1u, 16u, 32u, 63u, 64u, 65u, 100u, 200u}) {
    const Bytes key = random_bytes(n);
    EXPECT_EQ(hmac_sm3(key, message), reference_hmac(key, message)) << "key length " << n;
  }
}

TEST(HmacSm3, KeyLengthRules) {
  const Bytes message = bytes_of("machine-guid-text");
  // An empty key is 64 zero bytes.
  EXPECT_EQ(hmac_sm3({}, message), hmac_sm3(Bytes(64, 0), message));
  // A 64-byte key is used as it is, so it differs from its digest as key.
  const Bytes key64 = random_bytes(64);
  const Sm3Digest d64 = sm3(key64);
  EXPECT_NE(hmac_sm3(key64, message), hmac_sm3(d64, message));
  // A 65-byte key is hashed first.
  const Bytes key65 = random_bytes(65);
  const Sm3Digest d65 = sm3(key65);
  // d65 is 32 bytes, so it is zero-padded to 64 just as hashing key65 would leave it, which makes
  // the two tags equal.
  EXPECT_EQ(hmac_sm3(key65, message), hmac_sm3(d65, message));
}

TEST(HmacSm3, HexFormTakesKeyFirst) {
  const std::string tag = hmac_sm3_hex("key", "message");
  EXPECT_EQ(tag, to_hex(hmac_sm3(bytes_of("key"), bytes_of("message"))));
  // Swapping the arguments must change the tag, which shows the first argument is the key.
  EXPECT_NE(tag, hmac_sm3_hex("message", "key"));
  // 32 digest bytes give 64 hex digits.
  EXPECT_EQ(tag.size(), 64u);
}

TEST(HmacSm3, AgreesWithOpensslCommandLine) {
  for (std::size_t key_length : {1u, 20u, 64u, 65u, 130u}) {
    const Bytes key = random_bytes(key_length);
    const Bytes message = random_bytes(300);
    const auto cli = run_openssl(
        {"mac", "-digest", "SM3", "-macopt", "hexkey:" + to_hex(key), "-binary", "HMAC"}, message);
    ASSERT_EQ(cli.exit_code, 0) << cli.err;
    EXPECT_EQ(to_hex(cli.out), to_hex(hmac_sm3(key, message))) << "key length " << key_length;
  }
}

}  // namespace
}  // namespace quorvane::crypto
