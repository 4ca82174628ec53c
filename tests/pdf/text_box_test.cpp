/*
 * Tests the text box code that fits labels into form cells. layout_text_box retries at shrinking
 * scales until the wrapped lines fit, and draw_text_box turns the result into BT/Tf/Td/Tj/ET
 * operations on a Layer. With identity_font every expected width can be worked by hand: a wide
 * character advances 4.064 mm and the narrow "a" 2.2344093 mm, each drawn at 0.96 of that.
 * Coordinates go from millimetres measured from the page top to points measured from the bottom of
 * a 297 mm page. Also covered are bullet numbering, is_wide_char's ranges and the PDF syntax that
 * Layer writes.
 */
#include "text_box.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace quorvane::pdf {
namespace {

using testing::glyph_text;
using testing::identity_font;
using testing::ops_named;
using testing::u32;

// Points per millimetre, 72 / 25.4.
constexpr float kPt = 2.834646F;

std::vector<std::u32string> u32s(std::initializer_list<const char*> items) {
  std::vector<std::u32string> out;
  for (const char* s : items) out.push_back(u32(s));
  return out;
}

TEST(PdfTextBoxLayout, LabelFitsInFirstPass) {
  GlyphFont font = identity_font();
  Layer layer;
  // The label is centred: two wide characters take 2 × 4.064 × 0.96 = 7.80288 mm, so the line
  // starts (13.5 − 7.80288) / 2 = 2.84856 mm in from x.
  draw_text_box(layer, {"姓名"}, 10, 20, 13.5F, 8, 1, font, TextAlign::Center, TextStyle::Normal);

  const auto lay = layout_text_box({"姓名"}, 13.5F, 8, 1, TextStyle::Normal);
  EXPECT_EQ(lay.passes, 1);
  EXPECT_EQ(lay.scale, 1.0F);
  EXPECT_EQ(lay.lines, u32s({"姓名"}));

  const auto& ops = layer.operations();
  // One line gives exactly five operations: begin text, font, position, show, end text.
  ASSERT_EQ(ops.size(), 5U);
  EXPECT_EQ(ops[0].op, "BT");
  EXPECT_EQ(ops[1].op, "Tf");
  EXPECT_EQ(ops[1].operands[0].kind, Operand::Kind::Name);
  EXPECT_EQ(ops[1].operands[0].text, "F1");
  // At scale 1 the font size is 12 × 0.96 × 0.96 = 11.0592, the same formula the next test applies
  // at scale 0.7.
  EXPECT_FLOAT_EQ(ops[1].operands[1].real, 11.0592F);
  EXPECT_EQ(ops[2].op, "Td");
  // The line starts 2.84856 mm right of the box and its baseline lies 5.532 mm below the top.
  EXPECT_FLOAT_EQ(ops[2].operands[0].real, (10 + 2.84856F) * kPt);
  EXPECT_FLOAT_EQ(ops[2].operands[1].real, (297 - (20 + 5.532F)) * kPt);
  EXPECT_EQ(ops[3].op, "Tj");
  EXPECT_EQ(glyph_text(ops[3].operands[0]), u32("姓名"));
  EXPECT_EQ(ops[4].op, "ET");
}

TEST(PdfTextBoxLayout, LongLabelFitsInThirtyFirstPass) {
  const auto lay = layout_text_box({"有无慢性、先天性疾病"}, 24.5F, 8, 1, TextStyle::Normal);
  EXPECT_EQ(lay.passes, 31);
  // Each pass lowers the scale by 0.01 from 1.0, so pass 31 is 1 − 30 × 0.01; float rounding
  // leaves 0.7000003.
  EXPECT_EQ(lay.scale, 0.7000003F);
  EXPECT_TRUE(lay.fits);
  // At that scale the ten characters wrap seven and three, and each line gets its own Tf.
  EXPECT_EQ(lay.lines, u32s({"有无慢性、先天", "性疾病"}));

  GlyphFont font = identity_font();
  Layer layer;
  draw_text_box(layer, {"有无慢性、先天性疾病"}, 0, 0, 24.5F, 8, 1, font, TextAlign::Center, TextStyle::Normal);
  const auto tf = ops_named(layer, "Tf");
  ASSERT_EQ(tf.size(), 2U);
  EXPECT_NEAR(tf[0].operands[1].real, 7.74F, 0.005F);
  EXPECT_FLOAT_EQ(tf[0].operands[1].real, (12 * (0.7000003F * 0.96F)) * 0.96F);
}

TEST(PdfTextBoxLayout, HeightEqualToTheUsableHeightDoesNotFit) {
  // One line at scale 1 is exactly 4.2333336 mm high: the height test is strict.
  const auto exact = layout_text_box({"a"}, 50, 4.2333336F, 0, TextStyle::Normal);
  // Failing the first pass means the second one runs at 0.99, which is small enough.
  EXPECT_EQ(exact.passes, 2);
  EXPECT_EQ(exact.scale, 0.99F);
  EXPECT_TRUE(exact.fits);
  const auto roomier = layout_text_box({"a"}, 50, 4.2333341F, 0, TextStyle::Normal);
  EXPECT_EQ(roomier.passes, 1);
  EXPECT_EQ(roomier.scale, 1.0F);
}

// A wrap case gives input texts, box size and padding in mm, and style, plus the expected lines
// and the index of each text's first line.
struct WrapCase {
  const char* name;
  std::vector<std::string> texts;
  float w, h, padding;
  TextStyle style;
  std::vector<std::u32string> lines;
  std::vector<std::size_t> starts;
};

// Makes gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class PdfTextBoxWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(PdfTextBoxWrap, BreaksLines) {
  const auto& c = GetParam();
  const auto lay = layout_text_box(c.texts, c.w, c.h, c.padding, c.style);
  EXPECT_EQ(lay.lines, c.lines);
  EXPECT_EQ(lay.paragraph_starts, c.starts);
  EXPECT_TRUE(lay.fits);
}

INSTANTIATE_TEST_SUITE_P(
    Pdf, PdfTextBoxWrap,
    ::testing::Values(
        // Exactly 8.128 mm usable: the width test is strict.
        WrapCase{"strict_width", {"姓名"}, 8.128F, 50, 0, TextStyle::Normal, u32s({"姓", "名"}), {0}},
        // A character wider than the box stands alone after an empty line.
        WrapCase{"overflowing_char", {"字"}, 5, 100, 1, TextStyle::Normal, u32s({"", "字"}), {0}},
        WrapCase{"trailing_newline", {"ab\n"}, 50, 50, 1, TextStyle::Normal, u32s({"ab", ""}), {0}},
        WrapCase{"empty_text", {""}, 50, 50, 1, TextStyle::Normal, u32s({""}), {0}},
        WrapCase{"no_texts", {}, 50, 50, 1, TextStyle::Normal, {}, {}},
        WrapCase{"paragraph_starts", {"a\nb", "c"}, 50, 50, 1, TextStyle::Bullet, u32s({"a", "b", "c"}), {0, 2}},
        // Spaces are kept and Latin words are broken anywhere: 2 + 4 narrow = 13.4 mm usable at most 4.
        WrapCase{"no_word_breaking", {"ab cdef"}, 11, 50, 0, TextStyle::Normal, u32s({"ab c", "def"}), {0}},
        // Bullet indent takes 8.128 mm of the width.
        WrapCase{"bullet_indent", {"一二三"}, 18.2F, 50, 0, TextStyle::Bullet, u32s({"一二", "三"}), {0}}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(PdfTextBoxDraw, EmptyLinesDrawNothingButCountForCentring) {
  GlyphFont font = identity_font();
  Layer one;
  Layer two;
  draw_text_box(one, {"ab"}, 0, 0, 50, 30, 1, font, TextAlign::Left, TextStyle::Normal);
  draw_text_box(two, {"ab\n"}, 0, 0, 50, 30, 1, font, TextAlign::Left, TextStyle::Normal);
  const auto td1 = ops_named(one, "Td");
  const auto td2 = ops_named(two, "Td");
  // The empty line adds no positioning or show operation of its own, yet it still shifts the
  // single drawn line.
  ASSERT_EQ(td1.size(), 1U);
  ASSERT_EQ(td2.size(), 1U);
  // The empty second line moves the block up by half a drawn line pitch.
  EXPECT_NEAR(td2[0].operands[1].real - td1[0].operands[1].real, 4.2333336F * 0.96F * 0.5F * kPt, 1e-3);
  EXPECT_EQ(td1[0].operands[0].real, 0.0F);  // Left starts exactly at x, padding ignored
}

TEST(PdfTextBoxDraw, AlignmentUsesTheFullWidth) {
  GlyphFont font = identity_font();
  Layer left;
  Layer right;
  Layer center;
  draw_text_box(left, {"a名"}, 10, 0, 40, 20, 3, font, TextAlign::Left, TextStyle::Normal);
  draw_text_box(right, {"a名"}, 10, 0, 40, 20, 3, font, TextAlign::Right, TextStyle::Normal);
  draw_text_box(center, {"a名"}, 10, 0, 40, 20, 3, font, TextAlign::Center, TextStyle::Normal);
  // The line's drawn width is one narrow and one wide advance, each scaled by 0.96. Padding 3 is
  // left out of every alignment.
  const float lw = ((1 * 2.2344093F) + (1 * 4.064F)) * 0.96F;
  EXPECT_FLOAT_EQ(ops_named(left, "Td")[0].operands[0].real, 10 * kPt);
  EXPECT_FLOAT_EQ(ops_named(right, "Td")[0].operands[0].real, ((40 - lw) + 10) * kPt);
  EXPECT_FLOAT_EQ(ops_named(center, "Td")[0].operands[0].real, (((40 - lw) * 0.5F) + 10) * kPt);
}

TEST(PdfTextBoxDraw, CharactersWithoutGlyphAreMeasuredButNotDrawn) {
  GlyphFont font = identity_font();
  Layer with_gap;
  Layer plain;
  // The middle character has no glyph in identity_font.
  draw_text_box(with_gap, {"a\xEE\x80\x80" "b"}, 0, 0, 50, 20, 1, font, TextAlign::Right, TextStyle::Normal);
  draw_text_box(plain, {"ab"}, 0, 0, 50, 20, 1, font, TextAlign::Right, TextStyle::Normal);
  EXPECT_EQ(glyph_text(ops_named(with_gap, "Tj")[0].operands[0]), U"ab");
  // Right aligned: the invisible character still takes its narrow advance.
  EXPECT_NEAR(ops_named(plain, "Td")[0].operands[0].real - ops_named(with_gap, "Td")[0].operands[0].real,
              2.2344093F * 0.96F * kPt, 1e-3);
}

// The code points of every Tj, in drawing order.
std::vector<std::u32string> drawn_texts(const Layer& layer) {
  std::vector<std::u32string> out;
  for (const auto& tj : ops_named(layer, "Tj")) out.push_back(glyph_text(tj.operands[0]));
  return out;
}

TEST(PdfTextBoxBullet, EmptyFirstParagraphGetsNoNumber) {
  GlyphFont font = identity_font();
  Layer layer;
  // The empty first text draws nothing, so the number " 1." goes to "abc".
  draw_text_box(layer, {"", "abc"}, 0, 0, 100, 30, 1, font, TextAlign::Left, TextStyle::Bullet);
  EXPECT_EQ(drawn_texts(layer), (std::vector<std::u32string>{U" 1.", U"abc"}));
  const auto td = ops_named(layer, "Td");
  ASSERT_EQ(td.size(), 2U);
  EXPECT_EQ(td[0].operands[0].real, 0.0F);               // number at the box's left edge
  EXPECT_FLOAT_EQ(td[1].operands[0].real, 8.128F * kPt);  // text after the indent
  // The number and its text share a baseline.
  EXPECT_EQ(td[0].operands[1].real, td[1].operands[1].real);
}

TEST(PdfTextBoxBullet, NumbersArePaddedToTwoCharacters) {
  GlyphFont font = identity_font();
  Layer layer;
  std::vector<std::string> texts;
  // A 176.5 mm width keeps each text on one line, so the Tj operations alternate: number, then
  // text.
  for (int i = 0; i < 12; ++i) texts.push_back("p" + std::to_string(i));
  draw_text_box(layer, texts, 0, 0, 176.5F, 100, 1, font, TextAlign::Left, TextStyle::Bullet);
  const auto drawn = drawn_texts(layer);
  ASSERT_EQ(drawn.size(), 24U);
  EXPECT_EQ(drawn[0], U" 1.");
  // drawn[2k] is number k + 1, so index 16 is the ninth number. Numbers below 10 get a leading
  // space so all take two characters.
  EXPECT_EQ(drawn[16], U" 9.");
  EXPECT_EQ(drawn[18], U"10.");
  EXPECT_EQ(drawn[22], U"12.");
  EXPECT_EQ(drawn[23], U"p11");
}

TEST(PdfTextBoxBullet, OneTextWithTwoLinesHasOneNumber) {
  GlyphFont font = identity_font();
  Layer layer;
  draw_text_box(layer, {"a\nb"}, 0, 0, 100, 30, 1, font, TextAlign::Left, TextStyle::Bullet);
  // Continuation lines of one text are not numbered again.
  EXPECT_EQ(drawn_texts(layer), (std::vector<std::u32string>{U" 1.", U"a", U"b"}));
}

TEST(PdfTextBoxBullet, TableStyleLaysOutAsNormal) {
  GlyphFont font = identity_font();
  Layer layer;
  draw_text_box(layer, {"a", "b"}, 0, 0, 100, 30, 1, font, TextAlign::Left, TextStyle::Table);
  EXPECT_EQ(drawn_texts(layer), (std::vector<std::u32string>{U"a", U"b"}));
  // Table style draws neither numbers nor the bullet indent.
  EXPECT_EQ(ops_named(layer, "Td")[0].operands[0].real, 0.0F);
}

TEST(PdfTextBoxDraw, EmptyListDrawsNothingInOnePass) {
  GlyphFont font = identity_font();
  Layer layer;
  draw_text_box(layer, {}, 0, 0, 20, 10, 1, font, TextAlign::Center, TextStyle::Bullet);
  EXPECT_TRUE(layer.operations().empty());
  // With no lines the first pass already fits, so the loop ends without shrinking.
  EXPECT_EQ(layout_text_box({}, 20, 10, 1, TextStyle::Normal).passes, 1);
}

TEST(PdfTextBoxDegenerate, LoopEndsAtThePositiveLowerBound) {
  struct Box {
    float w, h, padding;
  };
  // The boxes range from too narrow for a single wide character to one of zero height; none can
  // ever fit.
  for (const Box b : {Box{2, 10, 1}, Box{1, 10, 1}, Box{20, 2.41F, 1.2F}, Box{20, 0, 1}}) {
    const auto lay = layout_text_box({"家庭成员"}, b.w, b.h, b.padding, TextStyle::Normal);
    EXPECT_FALSE(lay.fits);
    EXPECT_GT(lay.scale, 0.0F);
    // The scale stops within one 0.005 step above kMinTextScale, never at zero, so the loop ends
    // in at most 100 passes.
    EXPECT_GE(lay.scale, kMinTextScale);
    EXPECT_LT(lay.scale, kMinTextScale + 0.005F);
    EXPECT_LE(lay.passes, 100);
    GlyphFont font = identity_font();
    Layer layer;
    draw_text_box(layer, {"家庭成员"}, 0, 0, b.w, b.h, b.padding, font, TextAlign::Center, TextStyle::Normal);
    // Even at the smallest scale every font size written stays positive.
    for (const auto& tf : ops_named(layer, "Tf")) EXPECT_GT(tf.operands[1].real, 0.0F);
  }
}

TEST(PdfTextBoxChars, WideRanges) {
  // Both ends of each range count: CJK Extension A, the unified ideographs, Extension B, both
  // compatibility ideograph blocks, CJK punctuation and the fullwidth forms.
  for (const char32_t c : {U'\u3400', U'\u4DBF', U'\u4E00', U'\u9FFF', U'\U00020000', U'\U0002A6DF', U'\uF900',
                           U'\uFAFF', U'\U0002F800', U'\U0002FA1D', U'\u3000', U'\u303F', U'\uFF00', U'\uFFEF'})
    EXPECT_TRUE(is_wide_char(c)) << static_cast<unsigned>(c);
  // Hiragana, Hangul and curly quotes are narrow, as are U+33FF, U+FFF0 and U+2A6E0 just outside
  // the ranges above.
  for (const char32_t c : {U'a', U'1', U' ', U'\u201C', U'\u3041', U'\uAC00', U'\r', U'\t', U'\u33FF', U'\uFFF0',
                           U'\U0002A6E0'})
    EXPECT_FALSE(is_wide_char(c)) << static_cast<unsigned>(c);
}

TEST(PdfLayerContent, WritesOperandsInPdfSyntax) {
  Layer layer;
  layer.append("BT");
  layer.append("Tf", {Operand::name("F1"), Operand::number(11.0592F)});
  layer.append("Td", {Operand::number(0.7F), Operand::number(-3)});
  layer.append("Tj", {Operand::hex(std::string("\x4E\x2D\x00\x41", 4))});
  // Each operation goes on its own line, after its operands. Names get a "/", byte strings are
  // written as uppercase hex in angle brackets, and reals use their shortest decimal form.
  EXPECT_EQ(layer.content(), "BT\n/F1 11.0592 Tf\n0.7 -3 Td\n<4E2D0041> Tj\n");
  // Small values are written in plain decimal, never in exponent form, and negative zero prints as
  // "0".
  EXPECT_EQ(format_real(1e-7F), "0.0000001");
  EXPECT_EQ(format_real(-0.0F), "0");
}

}  // namespace
}  // namespace quorvane::pdf
