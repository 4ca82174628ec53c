/*
 * Tests SM4 block encryption and the byte and hex wrappers built on it. detail::sm4_ecb_blocks is
 * first checked against fixed single-block and million-round vectors, and then serves as the
 * reference. Against it, the wrappers are shown to key with the first 16 bytes of SM3 of the key
 * material, to encrypt each block on its own, and to pad with 1 to 16 bytes that each hold the pad
 * length. Further tests cover unpadding, trailing bytes, short input, hex case, hex errors and
 * wrong keys. Output must also agree with openssl's sm4-ecb in both directions.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "openssl_cli.hpp"
#include "quorvane/crypto/random.hpp"
#include "quorvane/crypto/sm3.hpp"
#include "quorvane/crypto/sm4.hpp"
#include "sm4_block.hpp"

namespace quorvane::crypto {
namespace {

using ::testing::HasSubstr;
using testing::run_openssl;

// Parses hex into a key; copy_n takes 16 bytes, so `hex` must hold at least 32 digits.
std::array<std::uint8_t, 16> key16(std::string_view hex) {
  const Bytes b = from_hex(hex);
  std::array<std::uint8_t, 16> k{};
  std::copy_n(b.begin(), 16, k.begin());
  return k;
}

// The derivation the wrappers are expected to use: the first 16 of SM3's 32 digest bytes.
std::array<std::uint8_t, 16> derived_key(ByteView material) {
  const Sm3Digest d = sm3(material);
  std::array<std::uint8_t, 16> k{};
  std::copy_n(d.begin(), 16, k.begin());
  return k;
}

TEST(Sm4Block, PublishedSingleBlockVector) {
  const auto key = key16("0123456789abcdeffedcba9876543210");
  const Bytes plain = from_hex("0123456789abcdeffedcba9876543210");
  Bytes out(16);
  // true encrypts and false decrypts; a length of 16 is one block.
  detail::sm4_ecb_blocks(true, key, plain.data(), 16, out.data());
  EXPECT_EQ(to_hex(out), "681edf34d206965e86b3e94f536e4246");
  Bytes back(16);
  detail::sm4_ecb_blocks(false, key, out.data(), 16, back.data());
  EXPECT_EQ(back, plain);
}

TEST(Sm4Block, PublishedMillionRoundVector) {
  const auto key = key16("0123456789abcdeffedcba9876543210");
  Bytes block = from_hex("0123456789abcdeffedcba9876543210");
  // The block encrypted one million times over under the same key.
  for (int i = 0; i < 1000000; ++i) detail::sm4_ecb_blocks(true, key, block.data(), 16, block.data());
  EXPECT_EQ(to_hex(block), "595298c7c6fd271f0402f804c33d3f66");
}

TEST(Sm4, KeyIsFirstHalfOfSm3OfTheKeyMaterial) {
  const Bytes data = random_bytes(40);
  const std::string key_text = "backup passphrase";
  const Bytes cipher = sm4_encrypt_bytes(data, as_bytes(key_text));
  Bytes padded = data;
  // 40 bytes pad to 48 with eight bytes of value 8 (48 - 40).
  padded.resize(48, 8);
  Bytes expected(48);
  // Equality with plain block encryption under the derived key shows that the wrapper adds no IV,
  // header or chaining.
  detail::sm4_ecb_blocks(true, derived_key(as_bytes(key_text)), padded.data(), 48, expected.data());
  EXPECT_EQ(cipher, expected);
}

TEST(Sm4, EcbEncryptsEqualBlocksAlike) {
  // Two equal blocks of 0x41, plus a whole padding block, give 48 cipher bytes.
  const Bytes data(32, 0x41);
  const Bytes cipher = sm4_encrypt_bytes(data, as_bytes("k"));
  ASSERT_EQ(cipher.size(), 48u);
  EXPECT_TRUE(std::equal(cipher.begin(), cipher.begin() + 16, cipher.begin() + 16));
}

TEST(Sm4, PadsOneToSixteenBytesAndRoundTrips) {
  // Each cipher length is the next multiple of 16 strictly above the plain length: 16 goes to 32,
  // and 1000 (62 blocks and 8 bytes) goes to 1008.
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 16},  {1, 16},  {15, 16}, {16, 32},
                                                       {17, 32}, {31, 32}, {32, 48}, {1000, 1008}};
  for (const auto& [plain_length, cipher_length] : cases) {
    SCOPED_TRACE("plain length " + std::to_string(plain_length));
    // Key lengths run 0, 1, 1, 2, 3, 3, 4, 6 across the cases, so only plain length 0 uses empty
    // key material.
    const Bytes key = random_bytes(plain_length % 7);  // empty key material included
    const Bytes data = random_bytes(plain_length);
    const Bytes cipher = sm4_encrypt_bytes(data, key);
    ASSERT_EQ(cipher.size(), cipher_length);
    EXPECT_EQ(sm4_decrypt_bytes(cipher, key), data);

    // The last block decrypts to the tail of the data and its padding.
    Bytes last(16);
    detail::sm4_ecb_blocks(false, derived_key(key), cipher.data() + cipher.size() - 16, 16, last.data());
    // A length of 17 gives a pad of 15, and 32 gives 16, a whole block of 16s; every pad byte must
    // hold the pad count.
    const std::size_t pad = 16 - plain_length % 16;
    for (std::size_t i = 16 - pad; i < 16; ++i) EXPECT_EQ(last[i], pad);
  }
}

TEST(Sm4, SixteenBytePlainTextGetsAWholePaddingBlock) {
  const Bytes key{'k', 'e', 'y'};
  const Bytes cipher = sm4_encrypt_bytes(random_bytes(16), key);
  // The first block of this cipher is the padding block encrypted alone, because blocks are
  // encrypted independently; it is compared with the second block above.
  const Bytes padding_block = sm4_encrypt_bytes(Bytes(16, 16), key);
  ASSERT_EQ(cipher.size(), 32u);
  EXPECT_TRUE(std::equal(cipher.begin() + 16, cipher.end(), padding_block.begin()));
}

TEST(Sm4, ExtraBytesAfterTheLastWholeBlockAreIgnored) {
  const Bytes key = random_bytes(10);
  const Bytes data = random_bytes(21);
  const Bytes cipher = sm4_encrypt_bytes(data, key);
  // 21 bytes give 32 cipher bytes; 1 to 15 extra bytes never make a whole block, so decryption
  // must drop them.
  for (std::size_t extra = 1; extra <= 15; ++extra) {
    Bytes longer = cipher;
    const Bytes tail = random_bytes(extra);
    longer.insert(longer.end(), tail.begin(), tail.end());
    EXPECT_EQ(sm4_decrypt_bytes(longer, key), data) << extra << " extra bytes";
  }
}

// A block whose plain text ends in h: 1..16 strips h bytes, 0 and >16 strip nothing.
TEST(Sm4, UnpaddingLooksOnlyAtTheLastByte) {
  const Bytes key = random_bytes(5);
  for (int h : {0, 1, 5, 15, 16, 17, 0x80, 0xff}) {
    Bytes plain = random_bytes(16);
    // This is the byte that unpadding reads.
    plain[15] = static_cast<std::uint8_t>(h);
    // The first block of the encryption of exactly this block is its ECB image.
    Bytes block = sm4_encrypt_bytes(plain, key);
    // Keeping only the first block drops the padding block, so decryption treats `plain` itself as
    // the last block.
    block.resize(16);
    const Bytes back = sm4_decrypt_bytes(block, key);
    // For example, h = 5 leaves 11 bytes, while 0, 17, 0x80 and 0xff leave all 16.
    const std::size_t expected = (h >= 1 && h <= 16) ? 16 - static_cast<std::size_t>(h) : 16;
    ASSERT_EQ(back.size(), expected) << "last byte " << h;
    // Only the kept prefix is compared; the stripped bytes are not checked to equal h.
    EXPECT_TRUE(std::equal(back.begin(), back.end(), plain.begin()));
  }
}

TEST(Sm4, DecryptRejectsLessThanOneBlock) {
  for (std::size_t n : {0u, 1u, 15u}) {
    // Anything shorter than one 16-byte block must throw CryptoError.
    EXPECT_THROW(sm4_decrypt_bytes(random_bytes(n), as_bytes("k")), CryptoError) << n;
  }
}

TEST(Sm4Hex, EmptyTextIsOneBlockAndRoundTrips) {
  const std::string hex = sm4_encrypt_hex("", "some key");
  // Empty text pads to one block, which is 32 hex digits.
  EXPECT_EQ(hex.size(), 32u);
  EXPECT_EQ(sm4_decrypt_hex(hex, "some key"), "");
}

TEST(Sm4Hex, RoundTripsTextUnderTextKeysTheEmptyKeyIncluded) {
  // The keys cover empty material, multibyte UTF-8 and material longer than a 64-byte SM3 block.
  for (const char* key : {"", "k", "中文密钥", "a key longer than one SM3 block of sixty-four bytes, to be sure"}) {
    const std::string text = "姓名: 张三\n{\"a\":1}";
    const std::string hex = sm4_encrypt_hex(text, key);
    EXPECT_EQ(hex, to_hex(sm4_encrypt_bytes(as_bytes(text), as_bytes(key))));
    EXPECT_EQ(sm4_decrypt_hex(hex, key), text);
  }
}

TEST(Sm4Hex, OutputIsLowerCaseAndInputEitherCase) {
  const std::string hex = sm4_encrypt_hex("hello", "k");
  // Encrypted output holds only lowercase hex digits.
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
  std::string upper = hex;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  EXPECT_EQ(sm4_decrypt_hex(upper, "k"), "hello");
}

// Pairs a bad hex input with a piece of the error message it must raise.
struct BadDecrypt {
  std::string hex;
  const char* message_part;
};

TEST(Sm4Hex, DecryptRejections) {
  const std::string good = sm4_encrypt_hex("secret", "k");
  // The cases are: dropping one digit leaves an odd count, "zz" makes 32 digits that are not all
  // hex, and 30 digits are 15 bytes.
  const std::vector<BadDecrypt> cases{
      {good.substr(1), "odd number of digits"},
      {good.substr(0, 30) + "zz", "not a hex digit"},
      {"", "shorter than one block"},
      {good.substr(0, 30), "shorter than one block"},
  };
  for (const auto& c : cases) {
    try {
      sm4_decrypt_hex(c.hex, "k");
      // Reached only if decryption returned instead of throwing.
      ADD_FAILURE() << "accepted " << c.hex;
    } catch (const CryptoError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message_part)) << c.hex;
    }
  }
}

TEST(Sm4Hex, WrongKeyIsRejectedAsNotText) {
  // Random plain bytes after a wrong key are almost never UTF-8; the few
  // keys that happen to give text must at least not give the original.
  const std::string text = "a text of some length to make the odds of valid UTF-8 tiny";
  const std::string hex = sm4_encrypt_hex(text, "right");
  int rejected = 0;
  for (int i = 0; i < 20; ++i) {
    try {
      EXPECT_NE(sm4_decrypt_hex(hex, "wrong" + std::to_string(i)), text);
    } catch (const CryptoError& e) {
      EXPECT_THAT(e.what(), HasSubstr("UTF-8"));
      ++rejected;
    }
  }
  // At least 18 of 20 wrong keys must be refused as non-UTF-8; up to two may decode, but only to
  // other text.
  EXPECT_GE(rejected, 18);
}

TEST(Sm4, AgreesWithOpensslCommandLine) {
  for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 1000u, 65536u}) {
    // Key material runs 0, 1, 15, 16, 17, 0 and 36 bytes.
    const Bytes key_material = random_bytes(n % 50);
    const Bytes data = random_bytes(n);
    // openssl takes the raw key with -K, so the SM3 derivation is done here and both sides use the
    // same 16 bytes.
    const std::string key_hex = to_hex(derived_key(key_material));
    const Bytes ours = sm4_encrypt_bytes(data, key_material);

    const auto enc = run_openssl({"enc", "-sm4-ecb", "-K", key_hex, "-nosalt"}, data);
    ASSERT_EQ(enc.exit_code, 0) << enc.err;
    // openssl's output, with its own padding, must match ours byte for byte.
    EXPECT_EQ(to_hex(enc.out), to_hex(ours)) << "length " << n;

    // Decrypting our cipher with openssl must strip our padding and give back `data`.
    const auto dec = run_openssl({"enc", "-d", "-sm4-ecb", "-K", key_hex, "-nosalt"}, ours);
    ASSERT_EQ(dec.exit_code, 0) << dec.err;
    EXPECT_EQ(dec.out, data) << "length " << n;
  }
}

}  // namespace
}  // namespace quorvane::crypto
