/*
 * Fits text into a box and draws it as PDF text operators on a Layer. layout_text_box splits each
 * paragraph at newlines and wraps it character by character. It retries with the scale lowered by
 * 0.01 until the height fits or the scale would drop below kMinTextScale. draw_text_box then
 * centres the lines vertically, aligns each one horizontally and numbers paragraphs in bullet
 * style. Widths use one fixed advance for wide CJK characters and another for all others.
 */
#include "text_box.hpp"

#include <cstdio>

#include "quorvane/text/utf8.hpp"

namespace quorvane::pdf {
namespace {

constexpr float kWideAdvance = 4.064F;
constexpr float kNarrowAdvance = 2.2344093F;
constexpr float kLinePitch = 4.2333336F;
constexpr float kBulletIndent = 8.128F;
constexpr float kScaleStep = -0.01F;
constexpr float kDrawingFactor = 0.96F;
constexpr float kBaseSize = 12.0F;

// Always answers at least one line, so an empty string, or one ending in a newline, gives an empty
// segment.
std::vector<std::u32string> split_lines(const std::u32string& s) {
  std::vector<std::u32string> out(1);
  for (const char32_t c : s) {
    if (c == U'\n')
      out.emplace_back();
    else
      out.back().push_back(c);
  }
  return out;
}

// One layout pass at scale m; answers the total height of the wrapped lines.
float layout_pass(const std::vector<std::vector<std::u32string>>& paragraphs, float usable_w, float m,
                  TextBoxLayout& out) {
  const float pitch = m * kLinePitch;
  out.lines.clear();
  out.paragraph_starts.clear();
  float total = 0;
  std::u32string current;
  for (const auto& segments : paragraphs) {
    out.paragraph_starts.push_back(out.lines.size());
    for (const auto& segment : segments) {
      float acc = 0;
      for (const char32_t c : segment) {
        const float cw = (is_wide_char(c) ? kWideAdvance : kNarrowAdvance) * m;
        acc = acc + cw;
        // A character joins the line only while the running width stays below usable_w: at scale 1
        // with usable_w 10, four narrow characters reach 8.94 and the fifth, at 11.17, starts a
        // new line. A character wider than usable_w on its own pushes an empty line first.
        if (usable_w > acc) {
          current.push_back(c);
        } else {
          out.lines.push_back(std::move(current));
          current.assign(1, c);
          acc = cw;
          total = total + pitch;
        }
      }
      // Every segment ends its line, so each paragraph yields at least one line and paragraph
      // starts strictly ascend.
      out.lines.push_back(std::move(current));
      current.clear();
      total = total + pitch;
    }
  }
  return total;
}

void draw_line(Layer& layer, GlyphFont& font, float size, float x_mm, float baseline_mm,
               const std::u32string& text) {
  std::string glyphs = encode_text(font, text);
  layer.append("BT");
  layer.append("Tf", {Operand::name(font.resource_name()), Operand::number(size)});
  // Converts millimetres to points and flips y, since baselines are measured down from the page
  // top while PDF's origin is at the bottom.
  layer.append("Td", {Operand::number(x_mm * kMmToPt), Operand::number((kPageHeight - baseline_mm) * kMmToPt)});
  layer.append("Tj", {Operand::hex(std::move(glyphs))});
  layer.append("ET");
}

}  // namespace

std::string encode_text(GlyphFont& font, std::u32string_view text) {
  std::string glyphs;
  glyphs.reserve(text.size() * 2);
  for (const char32_t c : text) {
    // Characters without a glyph are dropped; each glyph id goes out as two bytes, high byte
    // first.
    if (const auto g = font.glyph(c)) {
      glyphs.push_back(static_cast<char>(*g >> 8));
      glyphs.push_back(static_cast<char>(*g & 0xFF));
    }
  }
  return glyphs;
}

std::string encode_text(GlyphFont& font, std::string_view utf8) { return encode_text(font, text::utf8_decode(utf8)); }

bool is_wide_char(char32_t c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x20000 && c <= 0x2A6DF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1D) || (c >= 0x3000 && c <= 0x303F) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

TextBoxLayout layout_text_box(const std::vector<std::string>& texts, float w, float h, float padding,
                              TextStyle style) {
  float usable_w = w - (padding + padding);
  if (style == TextStyle::Bullet) usable_w = usable_w + (-kBulletIndent);
  const float usable_h = h - (padding + padding);

  std::vector<std::vector<std::u32string>> paragraphs;
  paragraphs.reserve(texts.size());
  for (const auto& t : texts) paragraphs.push_back(split_lines(text::utf8_decode(t)));

  TextBoxLayout out;
  float m = 1.0F;
  for (;;) {
    const float total = layout_pass(paragraphs, usable_w, m, out);
    ++out.passes;
    out.scale = m;
    // A box with no usable width never counts as fitting.
    if (usable_w > 0 && total < usable_h) {
      out.fits = true;
      break;
    }
    // Boxes with no room would shrink forever; stop at a small positive scale.
    const float next = m + kScaleStep;
    // When the scale would fall too low, fits stays false and the last pass's lines are returned.
    if (next < kMinTextScale) break;
    m = next;
  }
  return out;
}

void draw_text_box(Layer& layer, std::vector<std::string> lines, float x, float y, float w, float h,
                   float padding, GlyphFont& font, TextAlign align, TextStyle style) {
  const TextBoxLayout lay = layout_text_box(lines, w, h, padding, style);
  const bool bullet = style == TextStyle::Bullet;
  const float indent = bullet ? kBulletIndent : 0.0F;

  const float s = lay.scale * kDrawingFactor;
  const float size = (kBaseSize * s) * kDrawingFactor;
  const auto n = static_cast<float>(lay.lines.size());
  // Half the height left after the lines, so the block sits centred; padding is subtracted once
  // here.
  const float v = (h + ((-kLinePitch * s) * n) - padding) * 0.5F;

  std::size_t next_start = 0;  // paragraph starts ascend with the line index
  int number = 1;
  for (std::size_t k = 0; k < lay.lines.size(); ++k) {
    const auto& line = lay.lines[k];
    bool starts_paragraph = false;
    // Steps over each start at or before k; because every paragraph has a line, at most one start
    // matches.
    while (next_start < lay.paragraph_starts.size() && lay.paragraph_starts[next_start] <= k) {
      if (lay.paragraph_starts[next_start] == k) starts_paragraph = true;
      ++next_start;
    }
    // Empty lines draw nothing but still take their pitch, since baselines come from k; an empty
    // first line also skips its bullet number.
    if (line.empty()) continue;

    std::size_t wide = 0;
    for (const char32_t c : line) wide += is_wide_char(c) ? 1 : 0;
    const std::size_t narrow = line.size() - wide;
    const float lw = ((static_cast<float>(narrow) * kNarrowAdvance) + (static_cast<float>(wide) * kWideAdvance)) * s;

    float offset = 0;
    // Offsets are measured across the whole width w, padding ignored.
    if (align == TextAlign::Center) offset = (w - lw) * 0.5F;
    if (align == TextAlign::Right) offset = w - lw;

    const auto i = static_cast<float>(k + 1);
    const float b = ((i * kLinePitch) * s) + y + v;

    if (bullet && starts_paragraph) {
      char label[32];
      // Labels read " 1.", " 2." and so on, drawn at the unindented x.
      std::snprintf(label, sizeof label, "%2d.", number++);
      draw_line(layer, font, size, offset + x, b, text::utf8_decode(label));
    }
    draw_line(layer, font, size, (offset + x) + indent, b, line);
  }
}

}  // namespace quorvane::pdf
