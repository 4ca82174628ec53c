#include "quorvane/pdf/generate_resume_pdf.hpp"

#include <exception>
#include <future>
#include <optional>

#include "quorvane/pdf/file_output.hpp"
#include "quorvane/pdf/font_program.hpp"
#include "quorvane/pdf/form_params.hpp"
#include "quorvane/pdf/form_template.hpp"
#include "quorvane/pdf/form_writer.hpp"
#include "quorvane/pdf/pdf_document.hpp"
#include "quorvane/files/input_file.hpp"
#include "quorvane/pdf/photo.hpp"
#include "quorvane/shell/json.hpp"

namespace quorvane::pdf {
namespace {

constexpr const char* kFontResource = "F1";
constexpr const char* kPhotoResource = "Im1";

std::string answer_error(const std::string& message) {
  Json j;
  j["result"] = "error";
  j["message"] = message;
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string answer_ok(const std::string& path) {
  Json j;
  j["result"] = "ok";
  j["filename"] = path;
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string generate(const std::string& filename, const std::string& content, const std::string& font_path,
                     const std::string& font_cache_dir) {
  // The system would take the path cut at the NUL and write a file of another name.
  if (files::holds_nul(filename)) return answer_error("the file name holds a NUL character");
  // The font is loaded on another core while the document is read; the document's faults are
  // answered after the font's, as when one followed the other.
  auto loading = std::async(std::launch::async, [&] { return load_font_program(font_path, font_cache_dir); });
  Json doc = parse_json_or_discarded(content);
  if (doc.is_discarded()) return answer_error("the resume document is not valid JSON");

  std::optional<std::string> fault;
  FormParams params = make_form_params();
  std::optional<DecodedImage> image;
  try {
    build_form_params(doc, params);
    std::string photo_text;
    if (const auto it = params.find("photo"); it != params.end()) photo_text = it->second;
    if (photo_text.empty()) photo_text = photo_placeholder;
    image = decode_image(data_url_bytes(photo_text));
    if (!image) fault = "Failed to decode image data";
  } catch (const DateError& e) {
    fault = e.what();
  } catch (const PhotoError& e) {
    fault = e.what();
  }

  std::shared_ptr<const FontProgram> program;
  try {
    program = loading.get();
  } catch (const FontError& e) {
    return answer_error(e.what());
  }
  if (fault) return answer_error(*fault);
  GlyphFont font(kFontResource, [p = program.get()](char32_t cp) { return p->glyph(cp); });
  const PhotoPlacement placement = fit_photo(image->width, image->height);

  DocumentParts parts;
  parts.title = "RESUME";
  parts.draw_pages = [&] {
    std::vector<Layer> layers(form_template().row_heights.size());
    draw_heading(layers[0], params, font);
    for (std::size_t p = 0; p < layers.size(); ++p) draw_grid(layers[p], p, params, font);
    draw_photo(layers[0], kPhotoResource, placement);
    return layers;
  };
  parts.font = program;
  parts.glyphs = &font;
  parts.font_resource = kFontResource;
  parts.photo = std::move(image);
  parts.photo_resource = kPhotoResource;

  try {
    const std::string path =
        write_file_replacing(filename, [&](std::FILE* out) { write_pdf(parts, out); });
    return answer_ok(path);
  } catch (const FileError& e) {
    return answer_error(e.what());
  }
}

}  // namespace

std::string generate_resume_pdf(const std::string& filename, const std::string& content,
                                const std::string& font_path, const std::string& font_cache_dir) {
  try {
    return generate(filename, content, font_path, font_cache_dir);
  } catch (const std::exception& e) {
    return answer_error(std::string("Error: ") + e.what());
  }
}

}  // namespace quorvane::pdf
