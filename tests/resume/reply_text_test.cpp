/*
 * Checks how reply bytes from the receiver become UTF-8 text. to_valid_utf8 repairs malformed
 * UTF-8, charset_parameter reads the charset out of a Content-Type value, and decode_reply_text
 * combines a byte order mark, the named charset and that repair. The cases pin down how many
 * replacement characters each kind of bad input yields, so a decoder change that merges or splits
 * replacements shows up here.
 */
#include <gtest/gtest.h>

#include "reply_text.hpp"
#include "quorvane/text/utf8.hpp"

namespace quorvane::resume {
namespace {

// The three UTF-8 bytes of the replacement character, joined with literals to build the expected
// outputs.
const std::string R = "\xEF\xBF\xBD";  // U+FFFD

// A byte that can neither start nor continue a valid sequence gets its own replacement, but a
// valid prefix that is cut short gets just one. So the overlong \xE0\x80\xAF gives three, while
// the cut-off \xF0\x9F\x98 gives one, and \xE4\xB8 before a complete character gives one followed
// by that character.
TEST(ResumeReplyText, ReplacesEachMaximalMalformedSubpartOnce) {
  // Each case pairs raw input bytes with the exact UTF-8 text expected back.
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"plain", "plain"},
      {"\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"a\x80" "b", "a" + R + "b"},
      {"\xC0\xAF", R + R},                          // overlong: no valid lead
      {"\xE0\x80\xAF", R + R + R},                  // overlong three-byte form
      {"\xED\xA0\x80", R + R + R},                  // an encoded surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},          // beyond U+10FFFF
      {"\xF0\x9F\x98", R},                          // cut off at the end
      {"\xF0\x9F\x98z", R + "z"},                   // cut off before a letter
      {"\xE4\xB8\xE4\xB8\xAD", R + "\xE4\xB8\xAD"},
      {"\xFF\xFE", R + R},
  };
  for (const auto& c : cases) EXPECT_EQ(text::to_valid_utf8(c.bytes), c.text);
}

// The parameter name is matched without regard to case and the value comes back lowered. Spaces
// around the equals sign, the quotes and any earlier parameters are skipped; no charset at all, or
// an empty header, gives nullopt.
TEST(ResumeReplyText, ReadsTheCharsetParameter) {
  EXPECT_EQ(charset_parameter("application/json"), std::nullopt);
  EXPECT_EQ(charset_parameter("application/json; charset=GBK"), "gbk");
  EXPECT_EQ(charset_parameter("text/plain;format=flowed; Charset = \"utf-8\" "), "utf-8");
  EXPECT_EQ(charset_parameter(""), std::nullopt);
}

// A UTF-8 byte order mark wins over a conflicting charset, and the UTF-16 marks work with no
// charset at all; the mark does not appear in any of these results. In UTF-16, a lone surrogate or
// a dangling odd byte becomes one replacement character.
TEST(ResumeReplyText, ByteOrderMarksDecideAndAreRemoved) {
  EXPECT_EQ(decode_reply_text("\xEF\xBB\xBF{}", "text/plain; charset=gbk"), "{}");
  EXPECT_EQ(decode_reply_text(std::string("\xFF\xFE{\0}\0", 6), ""), "{}");
  EXPECT_EQ(decode_reply_text(std::string("\xFE\xFF\0{\0}", 6), "charset=gbk"), "{}");
  EXPECT_EQ(decode_reply_text(std::string("\xFF\xFE\0\xD8", 4), ""), R) << "lone surrogate";
  EXPECT_EQ(decode_reply_text(std::string("\xFF\xFE" "a", 3), ""), R) << "odd last byte";
}

// Invalid or truncated multibyte sequences in a named charset become replacement characters. An
// unknown charset falls back to UTF-8 repair, so the lone \xE9 becomes a replacement rather than
// é.
TEST(ResumeReplyText, DecodesNamedCharsets) {
  EXPECT_EQ(decode_reply_text("\xB3\xC9\xB9\xA6", "text/plain; charset=gbk"), "成功");
  EXPECT_EQ(decode_reply_text("\xB3\xC9\xFF", "text/plain; charset=gb2312"), "成" + R);
  EXPECT_EQ(decode_reply_text("\xB3", "text/plain; charset=gbk"), R) << "cut off";
  EXPECT_EQ(decode_reply_text("\xA4\xA4", "text/plain; charset=big5"), "中");
  EXPECT_EQ(decode_reply_text("caf\xE9", "text/html; charset=iso-8859-1"), "café");
  EXPECT_EQ(decode_reply_text(std::string("{\0}\0", 4), "application/json; charset=utf-16le"), "{}");
  EXPECT_EQ(decode_reply_text("caf\xE9", "text/html; charset=klingon"), "caf" + R);
}

}  // namespace
}  // namespace quorvane::resume
