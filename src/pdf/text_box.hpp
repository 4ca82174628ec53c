#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "form_template.hpp"
#include "glyph_font.hpp"
#include "layer.hpp"

namespace quorvane::pdf {

// Lowest layout scale tried; a text that does not fit even then is drawn at this scale.
inline constexpr float kMinTextScale = 0.01F;

bool is_wide_char(char32_t cp);

// Glyph ids of the text, two bytes each, most significant first; characters without a glyph left out.
std::string encode_text(GlyphFont& font, std::u32string_view text);
std::string encode_text(GlyphFont& font, std::string_view utf8);

// Result of fitting paragraphs into a box.
struct TextBoxLayout {
  float scale = 1.0F;                        // fitted scale m
  int passes = 0;                            // layout passes run
  bool fits = false;                         // false when the lower bound stopped the fitting
  std::vector<std::u32string> lines;         // wrapped lines, empty ones included
  std::vector<std::size_t> paragraph_starts;  // first wrapped line of each input text
};

TextBoxLayout layout_text_box(const std::vector<std::string>& texts, float w, float h, float padding,
                              TextStyle style);

// Lays the paragraphs out in the box (x, y from the page's left and top edges, mm) and appends the
// text operations to `layer`.
void draw_text_box(Layer& layer, std::vector<std::string> lines, float x, float y, float w, float h,
                   float padding, GlyphFont& font, TextAlign align, TextStyle style);

}  // namespace quorvane::pdf
