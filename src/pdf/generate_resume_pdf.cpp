#include "quorvane/pdf/generate_resume_pdf.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "font_program.hpp"
#include "form_error.hpp"
#include "form_params.hpp"
#include "form_template.hpp"
#include "form_writer.hpp"
#include "pdf_document.hpp"
#include "photo.hpp"
#include "quorvane/files/input_file.hpp"
#include "quorvane/json/json.hpp"
#include "quorvane/text/utf8.hpp"

namespace quorvane::pdf {
namespace {

constexpr const char* kFontResource = "F1";
constexpr const char* kPhotoResource = "Im1";

std::string answer(bool ok, const std::string& text) {
  Json j;
  j["result"] = ok ? "ok" : "error";
  j[ok ? "filename" : "message"] = text;
  return dump_json(j);
}

// The canonical path of the written file, as text.
std::string canonical_text(const std::filesystem::path& written) {
  char* resolved = ::realpath(written.c_str(), nullptr);
  if (!resolved) throw std::system_error(errno, std::generic_category());
  std::string out(resolved);
  std::free(resolved);
  if (!text::is_valid_utf8(out)) throw FormError("path contains invalid UTF-8 characters");
  return out;
}

// The form for `content`, written to `filename`; answers its canonical path. Faults come in the
// order of the steps: the document's JSON, the font, its dates and photo, the file.
std::string make_form(const std::string& filename, const std::string& content, const std::string& font_path,
                      const std::string& font_cache_dir) {
  // The system would take the path cut at the NUL and write a file of another name.
  if (files::holds_nul(filename)) throw FormError("the file name holds a NUL character");
  const Json doc = parse_json_or_discarded(content);
  if (doc.is_discarded()) throw FormError("the resume document is not valid JSON");
  const auto program = load_font_program(font_path, font_cache_dir);

  FormParams params = make_form_params();
  build_form_params(doc, params);
  std::string photo_text;
  if (const auto it = params.find("photo"); it != params.end()) photo_text = it->second;
  std::optional<DecodedImage> image = decode_image(data_url_bytes(photo_text.empty() ? photo_placeholder : photo_text));
  if (!image) throw FormError("Failed to decode image data");

  // The document is good: the file is begun, and the pages drawn while the font goes to the disk.
  PdfWriter pdf(filename, *program);
  GlyphFont font(kFontResource, [p = program.get()](char32_t cp) { return p->glyph(cp); });
  DocumentParts parts;
  parts.title = "RESUME";
  parts.layers.resize(form_template().row_heights.size());
  draw_heading(parts.layers[0], params, font);
  for (std::size_t p = 0; p < parts.layers.size(); ++p) draw_grid(parts.layers[p], p, params, font);
  draw_photo(parts.layers[0], kPhotoResource, fit_photo(image->width, image->height));
  parts.glyphs = &font;
  parts.font_resource = kFontResource;
  parts.photo = std::move(image);
  parts.photo_resource = kPhotoResource;
  return canonical_text(pdf.finish(parts));
}

}  // namespace

std::string failure_message(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const FormError& e) {
    return e.what();
  } catch (const std::system_error& e) {
    return "Error: " + e.code().message();
  } catch (const std::exception& e) {
    return std::string("Error: ") + e.what();
  } catch (...) {
    return "Error: an unknown failure";
  }
}

std::string generate_resume_pdf(const std::string& filename, const std::string& content,
                                const std::string& font_path, const std::string& font_cache_dir) {
  try {
    try {
      return answer(true, make_form(filename, content, font_path, font_cache_dir));
    } catch (const StreamDamaged&) {
      // The stored stream is not what was stored: the form made again, from the font file.
      forget_stored_font(font_path, font_cache_dir);
      return answer(true, make_form(filename, content, font_path, font_cache_dir));
    }
  } catch (...) {
    return answer(false, failure_message(std::current_exception()));
  }
}

}  // namespace quorvane::pdf
