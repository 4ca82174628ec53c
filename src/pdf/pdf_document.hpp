#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "font_program.hpp"
#include "glyph_font.hpp"
#include "layer.hpp"
#include "photo.hpp"
#include "quorvane/files/output_file.hpp"

namespace quorvane::pdf {

// What goes into the file besides the font program: A4 pages with one layer each, and the photo
// on page 1.
struct DocumentParts {
  std::string title;
  std::vector<Layer> layers;          // one per page
  const GlyphFont* glyphs = nullptr;  // the glyphs the layers use
  std::string font_resource;          // e.g. "F1"
  std::optional<DecodedImage> photo;  // drawn on page 1
  std::string photo_resource;         // e.g. "Im1"
};

// Writes a form's PDF (1.3) as a files::OutputFile: the font program at once, so that its
// megabytes are on their way to the disk while the pages are drawn, then the rest made in memory
// and the cross-reference table. Throws std::system_error, and StreamDamaged when the font's
// stored stream turns out damaged. Dropped unfinished, it leaves the file as it was.
class PdfWriter {
 public:
  PdfWriter(const std::string& filename, const FontProgram& font);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // Answers where the file landed.
  std::filesystem::path finish(const DocumentParts& parts);

 private:
  files::OutputFile out_;
  const FontProgram& font_;
  std::size_t rest_at_ = 0;  // where the objects after the font program begin
};

}  // namespace quorvane::pdf
