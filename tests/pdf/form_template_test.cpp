/*
 * Tests the form template: two pages of ruled cells, each page a list of row heights, and each row
 * holding parallel vectors of column widths, outline flags and cell texts. A cell holds either a
 * plain label or a JSON descriptor, which parse_draw_text turns into a parameter name with
 * optional alignment, padding and style. The parser tests pin its defaults and the inputs it
 * rejects. The template is also tied to the parameter map: build_form_params on an empty object
 * must supply every parameter the descriptors name, while make_form_params seeds only the
 * commitment text.
 */
#include "form_template.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <set>

#include "form_params.hpp"
#include "form_writer.hpp"

namespace quorvane::pdf {
namespace {

TEST(PdfFormTemplate, TablesShareOneShapeAndTheGridIsClosed) {
  const FormTemplate& t = form_template();
  // Page 0 has 12 rows and page 1 has 11, so the pages differ in row count, but every row on both
  // spans the same total width.
  ASSERT_EQ(t.row_heights.size(), 2U);
  EXPECT_EQ(t.row_heights[0].size(), 12U);
  EXPECT_EQ(t.row_heights[1].size(), 11U);
  ASSERT_EQ(t.column_widths.size(), 2U);
  ASSERT_EQ(t.cell_outlined.size(), 2U);
  ASSERT_EQ(t.cell_texts.size(), 2U);
  for (std::size_t p = 0; p < 2; ++p) {
    ASSERT_EQ(t.column_widths[p].size(), t.row_heights[p].size());
    // Row heights add up to 266.5 on each page and each row's widths to 190, so each page's grid
    // closes into one rectangle; from the first corner at (10, 15) mm used by the writer, the
    // edges end at 200 mm and 281.5 mm.
    EXPECT_FLOAT_EQ(std::accumulate(t.row_heights[p].begin(), t.row_heights[p].end(), 0.0F), 266.5F);
    for (std::size_t r = 0; r < t.column_widths[p].size(); ++r) {
      const auto& w = t.column_widths[p][r];
      EXPECT_EQ(t.cell_outlined[p][r].size(), w.size());
      EXPECT_EQ(t.cell_texts[p][r].size(), w.size());
      EXPECT_FLOAT_EQ(std::accumulate(w.begin(), w.end(), 0.0F), 190.0F) << p << "/" << r;
    }
  }
  // A second call returns the same address, so the template is one object and is not rebuilt on
  // each call.
  EXPECT_EQ(&t, &form_template());  // built once
}

TEST(PdfFormTemplate, PhotoBoxIsOpenInside) {
  const FormTemplate& t = form_template();
  for (std::size_t p = 0; p < 2; ++p)
    for (std::size_t r = 0; r < t.cell_outlined[p].size(); ++r)
      for (std::size_t c = 0; c < t.cell_outlined[p][r].size(); ++c) {
        // The photo box is the last cell of rows 1 to 4 on page 0. Those four cells have no
        // outline, are 48 wide and hold no text; every other cell on both pages is outlined.
        const bool photo = p == 0 && r >= 1 && r <= 4 && c + 1 == t.cell_outlined[p][r].size();
        EXPECT_EQ(t.cell_outlined[p][r][c], !photo) << p << "/" << r << "/" << c;
        if (photo) {
          EXPECT_EQ(t.column_widths[p][r][c], 48.0F);
          EXPECT_EQ(t.cell_texts[p][r][c], "");
        }
      }
}

TEST(PdfFormTemplate, DescriptorsAndLabels) {
  const FormTemplate& t = form_template();
  // Descriptors are JSON objects in which align and style are optional and param is required.
  EXPECT_EQ(t.cell_texts[0][0][1], R"({"param":"job_hq"})");
  EXPECT_EQ(t.cell_texts[0][8][1], R"({"align":"Left","style":"Bullet","param":"curriculum_vitae"})");
  EXPECT_EQ(t.cell_texts[1][7][1], R"({"style":"Table","param":"family_members"})");
  EXPECT_EQ(t.cell_texts[1][10][1], R"({"align":"Left","param":"commitment"})");

  std::set<std::string> params;
  std::size_t labels = 0;
  for (const auto& page : t.cell_texts)
    for (const auto& row : page)
      for (const auto& cell : row) {
        // A cell that parses as a descriptor must name a parameter no other cell names. Any other
        // cell counts as a label and must not start with '{', so a malformed descriptor cannot
        // pass silently as label text.
        if (const auto d = parse_draw_text(cell)) {
          EXPECT_TRUE(params.insert(d->param).second) << d->param;
        } else {
          ++labels;
          EXPECT_TRUE(cell.empty() || cell.front() != '{') << cell;
        }
      }
  EXPECT_EQ(params.size(), 47U);
  // 47 descriptors plus 45 labels make 92 cells over the two pages.
  EXPECT_EQ(labels, 45U);  // 41 labels and the 4 empty cells of the photo box

  // build_form_params fills every parameter the template names, the commitment included.
  FormParams fp = make_form_params();
  // An empty JSON object still yields an entry for every parameter the cells name, so the grid has
  // a value to look up for each.
  build_form_params(Json::object(), fp);
  for (const auto& p : params) EXPECT_TRUE(fp.count(p)) << p;
  EXPECT_EQ(fp.size(), 49U);  // 47 cells + registration_id + photo
}

TEST(PdfDrawTextParsing, DefaultsAndNulls) {
  // Missing keys, null values and unknown extra keys all fall back to centre alignment, padding 1
  // and normal style.
  for (const char* text : {R"({"param":"good_at"})", R"({"align":null,"padding":null,"style":null,"param":"good_at"})",
                           R"({"param":"good_at","other":[1,2]})"}) {
    const auto d = parse_draw_text(text);
    ASSERT_TRUE(d) << text;
    EXPECT_EQ(d->param, "good_at");
    EXPECT_EQ(d->align_or_default(), TextAlign::Center);
    EXPECT_EQ(d->padding_or_default(), 1.0F);
    EXPECT_EQ(d->style_or_default(), TextStyle::Normal);
  }
  const auto d = parse_draw_text(R"({"align":"Right","padding":2.5,"style":"Table","param":"x"})");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->align, TextAlign::Right);
  EXPECT_EQ(d->padding, 2.5F);
  EXPECT_EQ(d->style, TextStyle::Table);
}

TEST(PdfDrawTextParsing, NotADescriptor) {
  // Each of these must be rejected: plain text, an empty string, a lower-case alignment, an
  // unknown style, no param, a null or numeric param, unterminated JSON, a repeated param key,
  // padding given as a string, and a top-level array or string.
  for (const char* text : {"姓名", "", R"({"align":"left","param":"x"})", R"({"style":"Bold","param":"x"})",
                           R"({"align":"Left"})", R"({"param":null})", R"({"param":3})", R"({"param":"x")",
                           R"({"param":"x","param":"y"})", R"({"padding":"1","param":"x"})", R"(["param"])",
                           R"("param")"})
    EXPECT_FALSE(parse_draw_text(text)) << text;
}

TEST(PdfFormParamsSeed, CommitmentEntry) {
  const FormParams fp = make_form_params();
  // The seed map holds only the commitment entry; build_form_params adds the rest.
  ASSERT_EQ(fp.size(), 1U);
  const std::string& c = fp.at("commitment");
  // The size is counted in UTF-8 bytes, not characters.
  EXPECT_EQ(c.size(), 255U);
  // split_keep_empty keeps empty pieces, so the blank lines around the signature line survive: 5
  // newlines give 6 pieces.
  const auto pieces = split_keep_empty(c, '\n');
  ASSERT_EQ(pieces.size(), 6U);
  EXPECT_EQ(pieces[0], "请手写以下内容：");
  EXPECT_TRUE(pieces[1].starts_with("本人郑重承诺"));
  EXPECT_TRUE(pieces[1].ends_with("责任。 "));
  EXPECT_EQ(pieces[2], "");
  EXPECT_EQ(pieces[3], "");
  std::string ideographic_spaces;
  // The signature label is indented by 20 ideographic spaces (U+3000), each three bytes in UTF-8.
  for (int i = 0; i < 20; ++i) ideographic_spaces += "\u3000";
  EXPECT_EQ(pieces[4], ideographic_spaces + "承诺人签字：");
  EXPECT_EQ(pieces[5], "");
}

}  // namespace
}  // namespace quorvane::pdf
