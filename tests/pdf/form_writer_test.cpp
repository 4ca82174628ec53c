/*
 * Tests the form writer's drawing steps through the operations they record on a Layer: the
 * heading, the ruled grid of one page, the family table and the photo fit. Text is drawn with
 * identity_font and read back through glyph_text, and ops_named picks operations by operator name.
 * Each check compares PDF operands in points, with y measured up from the bottom of a 297 mm page,
 * against millimetre positions multiplied by kPt.
 */
#include "form_writer.hpp"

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

TEST(PdfHeading, TitleAndRegistrationLine) {
  for (const auto& [id, line] : {std::pair<const char*, const char*>{"202400012345", "国考报名序号：202400012345"},
                                 {"", "国考报名序号："}}) {
    GlyphFont font = identity_font();
    Layer layer;
    FormParams params = make_form_params();
    params["registration_id"] = id;
    draw_heading(layer, params, font);
    const auto tf = ops_named(layer, "Tf");
    const auto td = ops_named(layer, "Td");
    const auto tj = ops_named(layer, "Tj");
    ASSERT_EQ(tf.size(), 2U);
    EXPECT_EQ(tf[0].operands[1].real, 18.0F);
    // Td operands are x and y in points: 28.34646 is 10 mm, and 810.70874 is (297 − 11) mm = 286
    // mm.
    EXPECT_FLOAT_EQ(td[0].operands[0].real, 28.34646F);
    EXPECT_FLOAT_EQ(td[0].operands[1].real, 810.70874F);
    EXPECT_EQ(glyph_text(tj[0].operands[0]), u32("中央国家机关报名申请表（A表）"));
    EXPECT_EQ(tf[1].operands[1].real, 12.0F);
    // 368.50397 is 130 mm, and 812.1261 is 286.5 mm, which is 10.5 mm below the top edge.
    EXPECT_FLOAT_EQ(td[1].operands[0].real, 368.50397F);
    EXPECT_FLOAT_EQ(td[1].operands[1].real, 812.1261F);
    EXPECT_EQ(glyph_text(tj[1].operands[0]), u32(line));
  }
  GlyphFont font = identity_font();
  Layer layer;
  // With no registration_id entry at all, the same line is printed as for an empty id.
  draw_heading(layer, FormParams{}, font);  // no entry at all
  EXPECT_EQ(glyph_text(ops_named(layer, "Tj")[1].operands[0]), u32("国考报名序号："));
}

TEST(PdfGrid, RulesEveryCellAndLeavesThePhotoBoxOpen) {
  GlyphFont font = identity_font();
  Layer layer;
  draw_grid(layer, 0, make_form_params(), font);
  const auto& ops = layer.operations();
  // Each of page 0's 70 outlined or edged cells is its own path: a line width, then moveto and
  // lineto operations closed by s.
  EXPECT_EQ(ops_named(layer, "w").size(), 70U);
  EXPECT_EQ(ops_named(layer, "s").size(), 70U);
  ASSERT_GE(ops.size(), 6U);
  // First cell: 13.5 mm wide, 13 mm high, from (10, 15).
  EXPECT_EQ(ops[0].op, "w");
  // The w operand is in points.
  EXPECT_FLOAT_EQ(ops[0].operands[0].real, 0.7F);
  EXPECT_EQ(ops[1].op, "m");
  EXPECT_FLOAT_EQ(ops[1].operands[0].real, 10 * kPt);
  // PDF y grows upward, so an edge 15 mm below the top of the page lies at (297 − 15) mm.
  EXPECT_FLOAT_EQ(ops[1].operands[1].real, (297 - 15) * kPt);
  EXPECT_EQ(ops[3].op, "l");
  // The path runs m, l, l, l, s, so ops[3] is the corner opposite the start: 10 + 13.5 = 23.5 mm
  // and 15 + 13 = 28 mm.
  EXPECT_FLOAT_EQ(ops[3].operands[0].real, 23.5F * kPt);
  EXPECT_FLOAT_EQ(ops[3].operands[1].real, (297 - 28) * kPt);
  EXPECT_EQ(ops[5].op, "s");

  // The photo box cells rule only their right edge at 200 mm: m and one l.
  std::size_t two_point_paths = 0;
  // A path of just m, l and s is a single segment. There are exactly four, one per photo-box row,
  // each at x = 200 mm, the grid's right edge (10 + 190).
  for (std::size_t i = 0; i + 2 < ops.size(); ++i)
    if (ops[i].op == "m" && ops[i + 1].op == "l" && ops[i + 2].op == "s") {
      ++two_point_paths;
      EXPECT_FLOAT_EQ(ops[i].operands[0].real, 200 * kPt);
    }
  EXPECT_EQ(two_point_paths, 4U);
}

TEST(PdfGrid, LabelsAndParametersFillTheirCells) {
  GlyphFont font = identity_font();
  Layer layer;
  FormParams params = make_form_params();
  // Page 1 is drawn with only good_at added to the seed map.
  params["good_at"] = "篮球";
  draw_grid(layer, 1, params, font);
  std::vector<std::u32string> texts;
  for (const auto& tj : ops_named(layer, "Tj")) texts.push_back(glyph_text(tj.operands[0]));
  EXPECT_NE(std::find(texts.begin(), texts.end(), U"篮球"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), u32("请手写以下内容：")), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), u32("奖励")), texts.end());  // the label wraps in its 13.5 mm cell
  // family_members has no entry here: no table is drawn.
  EXPECT_TRUE(ops_named(layer, "re").empty());
}

TEST(PdfTable, RowHeightsAndColumns) {
  struct Case {
    std::size_t lines;
    float row_height;
  } cases[] = {{1, 8.466667F}, {7, 8.466667F}, {8, 8.125F}, {20, 3.25F}};
  for (const auto& c : cases) {
    GlyphFont font = identity_font();
    Layer layer;
    // Each line has eight tab-separated fields.
    std::vector<std::string> lines(c.lines, "a\tb\tc\td\te\tf\tg\th");
    draw_table(layer, lines, 23.5F, 158, 176.5F, 65, font);
    const auto re = ops_named(layer, "re");
    ASSERT_EQ(re.size(), 7 * c.lines);
    // The re height operand is negative because rows are laid out downward from their top edge.
    EXPECT_NEAR(-re[0].operands[3].real, c.row_height * kPt, 1e-3) << c.lines;
    // The seven column widths add up to 176.5 mm, the table width passed in.
    const float widths[7] = {21.18F, 17.65F, 17.65F, 17.65F, 17.65F, 58.245F, 26.475F};
    for (int i = 0; i < 7; ++i) EXPECT_NEAR(re[static_cast<std::size_t>(i)].operands[2].real, widths[i] * kPt, 1e-3);
    EXPECT_EQ(ops_named(layer, "S").size(), 7 * c.lines);
    // Only seven cells of each line are drawn.
    EXPECT_EQ(ops_named(layer, "Tj").size(), 7 * c.lines) << c.lines;
  }
}

TEST(PdfTable, ShortAndEmptyLines) {
  GlyphFont font = identity_font();
  Layer layer;
  // The trailing newline leaves an empty third line, so there are still three rows of seven boxes
  // (21), with text only for the fields present.
  draw_table(layer, split_keep_empty("称谓\t姓名\n父亲\n", '\n'), 23.5F, 158, 176.5F, 65, font);
  EXPECT_EQ(ops_named(layer, "re").size(), 21U);
  std::vector<std::u32string> texts;
  for (const auto& tj : ops_named(layer, "Tj")) texts.push_back(glyph_text(tj.operands[0]));
  EXPECT_EQ(texts, (std::vector<std::u32string>{u32("称谓"), u32("姓名"), u32("父亲")}));

  Layer many;
  // At 65 / 40 = 1.625 mm per row, all 40 rows are still boxed: 40 × 7 = 280.
  draw_table(many, std::vector<std::string>(40, "甲\t乙"), 23.5F, 158, 176.5F, 65, font);  // ends despite no room
  EXPECT_EQ(ops_named(many, "re").size(), 280U);
}

TEST(PdfPhotoFit, PlaceholderSizeFitsByHeight) {
  // A 295 × 413 image is taller than the 48 mm box is wide, so the height decides the dpi. The
  // leftover width is split evenly: (48 − 36.96) / 2 = 5.518, and x = 152 + 5.518.
  const PhotoPlacement p = fit_photo(295, 413);
  EXPECT_FLOAT_EQ(p.dpi, 202.71155F);
  EXPECT_FLOAT_EQ(p.dx, 5.518074F);
  EXPECT_EQ(p.dy, 0.0F);
  EXPECT_FLOAT_EQ(p.x, 157.51807F);
  EXPECT_FLOAT_EQ(p.y, 217.1F);
  EXPECT_NEAR(p.width, 36.96F, 0.005F);  // 295 x 25.4 / dpi
  EXPECT_NEAR(p.height, 51.75F, 0.005F);
}

TEST(PdfPhotoFit, LandscapeFitsByWidthAndIsCentredVertically) {
  const PhotoPlacement p = fit_photo(600, 400);
  // 600 px × 25.4 / 48 mm = 317.5 dpi, which fills the 48 mm width exactly, so dx is 0 and x is
  // the box's left edge at 152 mm.
  EXPECT_FLOAT_EQ(p.dpi, 317.5F);
  EXPECT_EQ(p.dx, 0.0F);
  EXPECT_NEAR(p.dy, 9.92F, 1e-4);
  EXPECT_FLOAT_EQ(p.x, 152.0F);
  EXPECT_NEAR(p.y, 227.02F, 1e-4);
  EXPECT_NEAR(p.width, 48.0F, 1e-4);
  EXPECT_NEAR(p.height, 32.0F, 1e-4);
}

}  // namespace
}  // namespace quorvane::pdf
