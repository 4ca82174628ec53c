#include "quorvane/pdf/generate_resume_pdf.hpp"

#include <exception>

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
  Json doc = parse_json_or_discarded(content);
  if (doc.is_discarded()) return answer_error("the resume document is not valid JSON");

  std::shared_ptr<const FontProgram> program;
  try {
    program = load_font_program(font_path, font_cache_dir);
  } catch (const FontError& e) {
    return answer_error(e.what());
  }
  GlyphFont font(kFontResource, [p = program.get()](char32_t cp) { return p->glyph(cp); });

  FormParams params = make_form_params();
  try {
    build_form_params(doc, params);
  } catch (const DateError& e) {
    return answer_error(e.what());
  }

  const FormTemplate& tpl = form_template();
  std::vector<Layer> layers(tpl.row_heights.size());
  draw_heading(layers[0], params, font);
  for (std::size_t p = 0; p < layers.size(); ++p) draw_grid(layers[p], p, params, font);

  std::string photo_text;
  if (const auto it = params.find("photo"); it != params.end()) photo_text = it->second;
  if (photo_text.empty()) photo_text = photo_placeholder;
  std::string bytes;
  try {
    bytes = data_url_bytes(photo_text);
  } catch (const PhotoError& e) {
    return answer_error(e.what());
  }
  std::optional<DecodedImage> image = decode_image(bytes);
  if (!image) return answer_error("Failed to decode image data");
  draw_photo(layers[0], kPhotoResource, fit_photo(image->width, image->height));

  DocumentParts parts;
  parts.title = "RESUME";
  parts.layers = std::move(layers);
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
