#include <gtest/gtest.h>

#include "quorvane/text/utf8.hpp"

namespace quorvane::text {
namespace {

const std::string fffd = "\xEF\xBF\xBD";

TEST(Utf8, ValidityFollowsTheStrictWellFormedTable) {
  struct Case {
    std::string bytes;
    std::optional<std::size_t> first_bad;
  } cases[] = {
      {"", std::nullopt},
      {"/home/张三/文档/a.pdf", std::nullopt},
      {"\xF0\x9F\x98\x80", std::nullopt},           // U+1F600
      {"\xF4\x8F\xBF\xBF", std::nullopt},           // U+10FFFF
      {"/tmp/\xFF.pdf", 5},
      {"/tmp/\xE4\xB8.pdf", 5},                     // cut short
      {"\xC0\xAF", 0},                              // overlong "/"
      {"\xE0\x80\xAF", 0},                          // overlong
      {"ab\xED\xA0\x80", 2},                        // surrogate U+D800
      {"\xF4\x90\x80\x80", 0},                      // above U+10FFFF
      {"\x80", 0},                                  // lone continuation
      {"a\xE4\xB8", 1},                             // truncated at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(first_invalid_utf8(c.bytes), c.first_bad) << c.bytes;
    EXPECT_EQ(is_valid_utf8(c.bytes), !c.first_bad) << c.bytes;
  }
}

TEST(Utf8, ReplacementIsOnePerMaximalIllFormedPrefix) {
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"plain", "plain"},
      {"中文", "中文"},
      {"a\xFF" "b", "a" + fffd + "b"},
      {"\xE4\xB8", fffd},                              // one maximal prefix
      {"\xE4\xB8" "a", fffd + "a"},
      {"\xE4\xB8\xE4\xB8\xAD", fffd + "中"},
      {"\xC0\xAF", fffd + fffd},                       // C0 is never a lead byte
      {"\xED\xA0\x80", fffd + fffd + fffd},            // surrogate: E D stops at A0
      {"\xF0\x9F\x98", fffd},
      {"\x80\x80", fffd + fffd},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_valid_utf8(c.bytes), c.text) << c.bytes;
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.bytes)));
  }
}

TEST(Utf8, DecodesCodePointsAndEncodesThemBack) {
  EXPECT_EQ(utf8_decode("a中\xF0\x9F\x98\x80"), (std::u32string{U'a', U'中', U'\U0001F600'}));
  EXPECT_EQ(utf8_decode("a\xFF" "b"), (std::u32string{U'a', U'\uFFFD', U'b'}));
  EXPECT_EQ(utf8_decode("\xE4\xB8"), std::u32string{U'\uFFFD'});
  std::string out;
  for (char32_t cp : {U'a', U'\u00E9', U'中', U'\U0001F600', U'\U0010FFFF'}) append_utf8(out, cp);
  EXPECT_EQ(out, "a\xC3\xA9中\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
  EXPECT_EQ(utf8_decode(out).size(), 5u);
}

TEST(Utf16, BothByteOrdersPairsAndUnpairedSurrogates) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    bool little;
    std::string text;
  } cases[] = {
      {"A\0-\0N\0"s, true, "A-N"},
      {"\0A\0-\0N"s, false, "A-N"},
      {"\x2D\x4E"s, true, "中"},
      {"\x4E\x2D"s, false, "中"},
      {"\x3D\xD8\x00\xDE"s, true, "\xF0\x9F\x98\x80"},  // surrogate pair
      {"\x3D\xD8" "A\0"s, true, fffd + "A"},             // high without low
      {"\x00\xDE"s, true, fffd},                          // low alone
      {"\x3D\xD8"s, true, fffd},                          // high at the end
      {"A\0B"s, true, "A" + fffd},                        // odd last byte
      {""s, true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16_to_utf8(c.bytes, c.little), c.text);
}

TEST(HexDigit, EitherCaseAndNothingElse) {
  EXPECT_EQ(hex_digit('0'), 0);
  EXPECT_EQ(hex_digit('9'), 9);
  EXPECT_EQ(hex_digit('a'), 10);
  EXPECT_EQ(hex_digit('F'), 15);
  for (char c : {'g', 'G', ' ', '-', 'x', '\0', '/', ':', '@', '`'}) EXPECT_EQ(hex_digit(c), -1) << c;
}

}  // namespace
}  // namespace quorvane::text
