/*
 * Writes the form's PDF drawing operators onto a Layer: the heading, the cell grid from
 * form_template filled from FormParams, the family table, and the photo. Positions are kept in mm
 * from the page's top-left and converted to points from the bottom-left through kPageHeight and
 * kMmToPt when each operator is appended. draw_grid walks rows downward from kGridTop and cells
 * rightward from kGridLeft. It rules each cell and then fills it through draw_text_box or
 * draw_table. fit_photo sizes the image to the template's photo box for draw_photo.
 */
#include "form_writer.hpp"

#include "text_box.hpp"

namespace quorvane::pdf {
namespace {

constexpr float kGridTop = 15.0F;
constexpr float kGridLeft = 10.0F;
constexpr float kTableRowHeight = 8.466667F;
constexpr float kTablePadding = 1.2F;

}  // namespace

// Starts with one empty part and keeps empty parts, so "" gives {""} and "a\t\tb" gives {"a", "",
// "b"}; this keeps tab columns aligned.
std::vector<std::string> split_keep_empty(const std::string& text, char sep) {
  std::vector<std::string> out(1);
  for (const char c : text) {
    if (c == sep)
      out.emplace_back();
    else
      out.back().push_back(c);
  }
  return out;
}

// The Td offsets are given straight in points from the bottom-left, 286 mm up, without going
// through kPageHeight. A missing registration_id leaves only the label.
void draw_heading(Layer& layer, const FormParams& params, GlyphFont& font) {
  layer.append("BT");
  layer.append("Tf", {Operand::name(font.resource_name()), Operand::number(18)});
  layer.append("Td", {Operand::number(10.0F * kMmToPt), Operand::number(286.0F * kMmToPt)});
  layer.append("Tj", {Operand::hex(encode_text(font, "中央国家机关报名申请表（A表）"))});
  layer.append("ET");

  std::string line = "国考报名序号：";
  if (const auto it = params.find("registration_id"); it != params.end()) line += it->second;
  layer.append("BT");
  layer.append("Tf", {Operand::name(font.resource_name()), Operand::number(12)});
  layer.append("Td", {Operand::number(130.0F * kMmToPt), Operand::number(286.5F * kMmToPt)});
  layer.append("Tj", {Operand::hex(encode_text(font, line))});
  layer.append("ET");
}

// Columns take fixed fractions of the cell width. Row height is the cell height divided by the
// line count, capped at kTableRowHeight. The 65 mm family cell with 4 lines gives 16.25, capped to
// 8.466667; with 10 lines it gives 6.5.
void draw_table(Layer& layer, const std::vector<std::string>& lines, float x, float y, float w, float h,
                GlyphFont& font) {
  if (lines.empty()) return;
  float cw[7];
  for (int i = 0; i < 7; ++i) cw[i] = w * kTableColumnFractions[i];
  const float n = static_cast<float>(lines.size());
  const float by_count = h / n;
  const float rh = by_count < kTableRowHeight ? by_count : kTableRowHeight;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::vector<std::string> cells = split_keep_empty(lines[k], '\t');
    const float t = y + static_cast<float>(k) * rh;
    const float b = t + rh;
    const float top = (kPageHeight - t) * kMmToPt;
    // `bottom - top` is negative, so each rectangle extends down from the row's top edge.
    const float bottom = (kPageHeight - b) * kMmToPt;
    float before = 0;
    for (std::size_t i = 0; i < 7; ++i) {
      const float xi = before + x;
      const float x0 = xi * kMmToPt;
      const float x1 = (xi + cw[i]) * kMmToPt;
      layer.append("re", {Operand::number(x0), Operand::number(top), Operand::number(x1 - x0),
                          Operand::number(bottom - top)});
      layer.append("S");
      // A line with fewer than seven cells leaves the last columns empty; cells past the seventh
      // are not drawn.
      if (cells.size() > i)
        draw_text_box(layer, {cells[i]}, xi, t, (xi + cw[i]) - xi, b - t, kTablePadding, font, TextAlign::Center,
                      TextStyle::Normal);
      before = before + cw[i];
    }
  }
}

void draw_grid(Layer& layer, std::size_t page, const FormParams& params, GlyphFont& font) {
  const FormTemplate& tpl = form_template();
  float y = kGridTop;
  for (std::size_t r = 0; r < tpl.column_widths[page].size(); ++r) {
    const float h = tpl.row_heights[page][r];
    const float top = (kPageHeight - y) * kMmToPt;
    const float bottom = (kPageHeight - (y + h)) * kMmToPt;
    float x = kGridLeft;
    for (std::size_t c = 0; c < tpl.column_widths[page][r].size(); ++c) {
      const float w = tpl.column_widths[page][r][c];
      // Line width is 0.7 pt, set before every cell's path.
      layer.append("w", {Operand::number(0.7F)});
      const float left = x * kMmToPt;
      const float right = (x + w) * kMmToPt;
      if (tpl.cell_outlined[page][r][c]) {
        layer.append("m", {Operand::number(left), Operand::number(top)});
        layer.append("l", {Operand::number(right), Operand::number(top)});
        layer.append("l", {Operand::number(right), Operand::number(bottom)});
        layer.append("l", {Operand::number(left), Operand::number(bottom)});
      } else {
        layer.append("m", {Operand::number(right), Operand::number(top)});
        layer.append("l", {Operand::number(right), Operand::number(bottom)});
      }
      layer.append("s");

      const std::string& cell = tpl.cell_texts[page][r][c];
      if (const auto d = parse_draw_text(cell)) {
        std::vector<std::string> lines;
        // The "image" cell never gets text, and a parameter missing from `params` leaves `lines`
        // empty, so the box is drawn with nothing in it.
        if (d->param != "image") {
          if (const auto it = params.find(d->param); it != params.end()) lines = split_keep_empty(it->second, '\n');
        }
        if (d->style_or_default() == TextStyle::Table)
          draw_table(layer, lines, x, y, w, h, font);
        else
          draw_text_box(layer, std::move(lines), x, y, w, h, d->padding_or_default(), font, d->align_or_default(),
                        d->style_or_default());
      } else {
        // Any cell text that is not a descriptor is drawn as a centred label with 1 mm padding.
        draw_text_box(layer, {cell}, x, y, w, h, 1.0F, font, TextAlign::Center, TextStyle::Normal);
      }
      x = x + w;
    }
    y = y + h;
  }
}

// The box is page 1 row 1's seventh cell (48 mm) wide and 2.047244 in (52 mm, four 13 mm rows)
// high. Taking the larger DPI fits the image inside the box and centres it on the other axis. For
// 480x640 px, dpi_w is 254 and dpi_h is about 313.6, so the height fits, dx is about 4.56 mm, and
// the width is about 38.9 mm.
PhotoPlacement fit_photo(int px_w, int px_h) {
  const auto& widths = form_template().column_widths[0][1];
  const float box_w = widths[6] / 25.4F;
  const float box_h = 2.047244F;
  const auto fw = static_cast<float>(px_w);
  const auto fh2 = static_cast<float>(px_h + 2);
  const float dpi_w = fw / box_w;
  const float dpi_h = fh2 / box_h;
  PhotoPlacement p;
  if (dpi_w > dpi_h) {
    p.dpi = dpi_w;
    p.dx = 0;
    p.dy = (box_h - fh2 / dpi_w) * 0.5F * 25.4F;
  } else {
    p.dpi = dpi_h;
    p.dx = (box_w - fw / dpi_h) * 0.5F * 25.4F;
    p.dy = 0;
  }
  float sum = 0;
  for (std::size_t c = 0; c < 6; ++c) sum = sum + widths[c];
  // The first six widths add up to 142 mm, so the box starts 152 mm from the left edge.
  p.x = kGridLeft + sum + p.dx;
  // Unlike the grid, this y is measured up from the page bottom: the box's lower edge, 80 mm from
  // the top, sits 217 mm up.
  p.y = 217.0F + p.dy + 0.1F;
  p.width = fw * 25.4F / p.dpi;
  p.height = static_cast<float>(px_h) * 25.4F / p.dpi;
  return p;
}

// The cm operator scales the image's unit square to width by height points and moves it to (x, y);
// q and Q keep that transform from reaching later drawing.
void draw_photo(Layer& layer, const std::string& image_name, const PhotoPlacement& p) {
  layer.append("q");
  layer.append("cm", {Operand::number(p.width * kMmToPt), Operand::number(0), Operand::number(0),
                      Operand::number(p.height * kMmToPt), Operand::number(p.x * kMmToPt),
                      Operand::number(p.y * kMmToPt)});
  layer.append("Do", {Operand::name(image_name)});
  layer.append("Q");
}

}  // namespace quorvane::pdf
