#pragma once
#include <string>
#include <vector>

#include "form_params.hpp"
#include "form_template.hpp"
#include "glyph_font.hpp"
#include "layer.hpp"

namespace quorvane::pdf {

inline constexpr float kTableColumnFractions[7] = {0.12F, 0.10F, 0.10F, 0.10F, 0.10F, 0.33F, 0.15F};

// The form title and the registration line on page 1.
void draw_heading(Layer& layer, const FormParams& params, GlyphFont& font);

// Rules the cells of page `page` and fills each with its label or parameter text.
void draw_grid(Layer& layer, std::size_t page, const FormParams& params, GlyphFont& font);

// A tab-separated table of seven columns drawn as ruled rows inside the box.
void draw_table(Layer& layer, const std::vector<std::string>& lines, float x, float y, float w, float h,
                GlyphFont& font);

// Where the photo goes, inside the photo box of page 1.
struct PhotoPlacement {
  float dpi = 0;
  float dx = 0;  // mm
  float dy = 0;  // mm
  float x = 0;   // lower-left corner, mm from the page's left edge
  float y = 0;   // lower-left corner, mm from the page's bottom edge
  float width = 0;   // mm
  float height = 0;  // mm
};

PhotoPlacement fit_photo(int px_w, int px_h);

// Places an image XObject named `image_name` as the fit computes it.
void draw_photo(Layer& layer, const std::string& image_name, const PhotoPlacement& placement);

// The text split at every occurrence of `sep`, empty pieces kept.
std::vector<std::string> split_keep_empty(const std::string& text, char sep);

}  // namespace quorvane::pdf
