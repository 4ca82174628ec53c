#pragma once
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvane/pdf/font_program.hpp"
#include "quorvane/pdf/glyph_font.hpp"
#include "quorvane/pdf/layer.hpp"
#include "quorvane/pdf/photo.hpp"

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

// Everything of a form's PDF but the font program, made in memory: it can be made while the
// font program is still being written. Throws std::runtime_error when a stream cannot be
// compressed.
class PdfObjects {
 public:
  PdfObjects(const DocumentParts& parts, const FontProgram& font);
  ~PdfObjects();
  PdfObjects(const PdfObjects&) = delete;
  PdfObjects& operator=(const PdfObjects&) = delete;

 private:
  friend class PdfWriter;
  struct Made;
  std::unique_ptr<Made> made_;
};

// Writes a form's PDF (1.3) to `out` in two steps: the font program at once, so that its
// megabytes are on their way to the disk while the rest is made, then the rest. Throws
// FileError (StreamDamaged when the font's stored stream is found damaged).
class PdfWriter {
 public:
  PdfWriter(std::FILE* out, const FontProgram& font);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  void finish(const PdfObjects& rest);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quorvane::pdf
