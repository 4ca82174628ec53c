#pragma once
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvane/pdf/font_program.hpp"
#include "quorvane/pdf/glyph_font.hpp"
#include "quorvane/pdf/layer.hpp"
#include "quorvane/pdf/photo.hpp"

namespace quorvane::pdf {

// What goes into the file: A4 pages with one layer each, the one font and the photo on page 1.
struct DocumentParts {
  std::string title;
  // Draws the pages, one layer each, with `glyphs`. Called once the font program has been
  // written, so that its megabytes go to the disk while the pages are drawn.
  std::function<std::vector<Layer>()> draw_pages;
  std::shared_ptr<const FontProgram> font;
  const GlyphFont* glyphs = nullptr;  // the glyphs the pages use, complete once they are drawn
  std::string font_resource;          // e.g. "F1"
  std::optional<DecodedImage> photo;  // drawn on page 1
  std::string photo_resource;         // e.g. "Im1"
};

// Builds the PDF objects and writes the document to `out` (PDF 1.3). Throws on write errors.
void write_pdf(const DocumentParts& parts, std::FILE* out);

}  // namespace quorvane::pdf
