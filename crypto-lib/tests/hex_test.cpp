/*
 * Pins down the hex and UTF-8 helpers. to_hex must write two lower-case digits per byte. from_hex
 * must accept either case and reject odd lengths and non-hex characters, with a message naming the
 * character and its position. utf8_text must accept well-formed text and reject each ill-formed
 * kind listed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quorvane/crypto/bytes.hpp"

namespace quorvane::crypto {
namespace {

using ::testing::HasSubstr;

TEST(Hex, EncodesLowerCaseTwoDigitsPerByte) {
  EXPECT_EQ(to_hex(Bytes{}), "");
  EXPECT_EQ(to_hex(Bytes{0x00, 0x0f, 0xa0, 0xff, 0x5c}), "000fa0ff5c");
}

TEST(Hex, DecodesEitherCase) {
  const Bytes expected{0xab, 0xcd, 0xef, 0x01, 0x9a};
  EXPECT_EQ(from_hex("abcdef019a"), expected);
  EXPECT_EQ(from_hex("ABCDEF019A"), expected);
  EXPECT_EQ(from_hex("aBcDeF019A"), expected);
  EXPECT_EQ(from_hex(""), Bytes{});
}

TEST(Hex, RoundTripsEveryByteValue) {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  // 256 bytes cover every value of both hex digits in both directions.
  EXPECT_EQ(from_hex(to_hex(all)), all);
}

TEST(Hex, RejectsOddLengthAndNonHexCharacters) {
  struct Case {
    const char* text;
    const char* message_part;
  };
  // Printable characters appear quoted and others as a hex byte value. Positions count bytes from
  // 0, so é is reported by its first byte, 0xc3.
  const Case cases[] = {
      {"a", "odd number of digits"},  {"abc", "odd number of digits"},
      {"0x12", "'x' at position 1"},  {"12 3", "0x20 at position 2"},
      {"12\n3", "0x0a at position 2"}, {"1g", "'g' at position 1"},
      {"zz", "'z' at position 0"},    {"\xc3\xa9", "0xc3 at position 0"},
  };
  for (const Case& c : cases) {
    try {
      from_hex(c.text);
      // Reaching this line means from_hex threw nothing.
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const CryptoError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message_part)) << c.text;
    }
  }
}

TEST(Utf8, AcceptsWellFormedText) {
  // Mixes 1-, 3- and 4-byte sequences.
  const std::string text = "abc 中文 \xf0\x9f\x98\x80";
  EXPECT_EQ(utf8_text(Bytes(text.begin(), text.end())), text);
  EXPECT_EQ(utf8_text(Bytes{}), "");
}

TEST(Utf8, RejectsIllFormedSequences) {
  const std::vector<Bytes> cases{
      {0xff},                    // never valid
      {0x80},                    // lone continuation
      {0xc3},                    // truncated
      {0xc0, 0x80},              // overlong NUL
      {0xe0, 0x80, 0x80},        // overlong
      {0xed, 0xa0, 0x80},        // surrogate
      {0xf4, 0x90, 0x80, 0x80},  // above U+10FFFF
      {'a', 0xe4, 0xb8},         // truncated at the end
  };
  for (const Bytes& bytes : cases) {
    EXPECT_THROW(utf8_text(bytes), CryptoError) << to_hex(bytes);
  }
}

}  // namespace
}  // namespace quorvane::crypto
