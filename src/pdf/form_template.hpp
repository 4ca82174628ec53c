#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::pdf {

// Points per millimetre, and the A4 page's height in mm: a point X mm from the page's left edge
// and Y mm from its top is drawn at (X * kMmToPt, (kPageHeight - Y) * kMmToPt) from the bottom-left.
inline constexpr float kMmToPt = 2.834646F;
inline constexpr float kPageHeight = 297.0F;

enum class TextAlign { Left, Center, Right };
enum class TextStyle { Normal, Bullet, Table };

// Cell descriptor: names the form parameter that fills a cell and how its text is laid out.
struct DrawText {
  std::optional<TextAlign> align;
  std::optional<float> padding;  // mm
  std::optional<TextStyle> style;
  std::string param;

  TextAlign align_or_default() const { return align.value_or(TextAlign::Center); }
  float padding_or_default() const { return padding.value_or(1.0F); }
  TextStyle style_or_default() const { return style.value_or(TextStyle::Normal); }
};

// Reads the JSON form of a DrawText; nullopt when `text` is not one (the text is then a label).
std::optional<DrawText> parse_draw_text(std::string_view text);

// Compact JSON form, keys in the order align, padding, style, param; unset keys left out.
std::string to_json_text(const DrawText& d);

// The constant layout of the two form pages: four parallel tables page -> row -> cell.
struct FormTemplate {
  std::vector<std::vector<float>> row_heights;
  std::vector<std::vector<std::vector<float>>> column_widths;
  std::vector<std::vector<std::vector<bool>>> cell_outlined;
  std::vector<std::vector<std::vector<std::string>>> cell_texts;
};

// Built once, on first use.
const FormTemplate& form_template();

}  // namespace quorvane::pdf
