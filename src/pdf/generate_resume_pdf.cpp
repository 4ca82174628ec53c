#include "quorvane/pdf/generate_resume_pdf.hpp"

#include <exception>
#include <future>
#include <memory>
#include <optional>

#include "quorvane/pdf/file_output.hpp"
#include "quorvane/pdf/font_program.hpp"
#include "quorvane/pdf/form_params.hpp"
#include "quorvane/pdf/form_template.hpp"
#include "quorvane/pdf/form_writer.hpp"
#include "quorvane/pdf/pdf_document.hpp"
#include "quorvane/files/input_file.hpp"
#include "quorvane/pdf/photo.hpp"
#include "quorvane/json/json.hpp"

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

// The form already begun, where it may be begun before the document is known to be good: into a
// temporary file, which goes again if it is not.
struct Begun {
  std::unique_ptr<OutputFile> out;
  std::unique_ptr<PdfWriter> pdf;
  std::optional<std::string> file_error;  // answered after the document's faults

  // Takes the file (none for a device or pipe, opened later) and writes the font program into it.
  void open(std::unique_ptr<OutputFile> file, const FontProgram& program) {
    pdf.reset();
    out = std::move(file);
    if (out) pdf = std::make_unique<PdfWriter>(out->stream(), program);
  }
};

// Loads the font, hands it to `loaded`, and begins the form with it.
Begun begin(const std::string& filename, const std::string& font_path, const std::string& font_cache_dir,
            std::promise<std::shared_ptr<const FontProgram>>& loaded) {
  std::shared_ptr<const FontProgram> program;
  try {
    program = load_font_program(font_path, font_cache_dir);
  } catch (...) {
    loaded.set_exception(std::current_exception());
    return {};
  }
  loaded.set_value(program);
  Begun b;
  try {
    try {
      b.open(OutputFile::replacing_only(filename), *program);
    } catch (const StreamDamaged&) {
      // The font made again from its file, into a fresh temporary file. Its metrics, which the
      // pages are drawn with, are the checked ones of the stored font.
      b.open(nullptr, *program);
      program = reload_font_program(font_path, font_cache_dir);
      b.open(OutputFile::replacing_only(filename), *program);
    }
  } catch (const FileError& e) {
    b.file_error = e.what();
  } catch (const FontError& e) {
    b.file_error = e.what();
  }
  if (b.file_error) b.open(nullptr, *program);
  return b;
}

std::string generate(const std::string& filename, const std::string& content, const std::string& font_path,
                     const std::string& font_cache_dir) {
  // The system would take the path cut at the NUL and write a file of another name.
  if (files::holds_nul(filename)) return answer_error("the file name holds a NUL character");
  // The font is loaded, and its megabytes written, on another core while the document is read.
  // Faults are answered in the order the steps had one after the other: the document's JSON,
  // the font, the document's dates and photo, the file.
  std::promise<std::shared_ptr<const FontProgram>> loaded;
  std::future<std::shared_ptr<const FontProgram>> font_program = loaded.get_future();
  auto beginning = std::async(std::launch::async, begin, std::cref(filename), std::cref(font_path),
                              std::cref(font_cache_dir), std::ref(loaded));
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
    program = font_program.get();
  } catch (const FontError& e) {
    return answer_error(e.what());
  }
  if (fault) return answer_error(*fault);

  // The pages are drawn, and all objects but the font program made, while that is still being
  // written.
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

  const PdfObjects rest(parts, *program);

  Begun begun = beginning.get();
  if (begun.file_error) return answer_error(*begun.file_error);
  try {
    if (!begun.out) {
      // A device or pipe, written now that the document is good, and only with a checked stream:
      // what goes into it cannot be taken back.
      try {
        program->stream.check();
      } catch (const StreamDamaged&) {
        program = reload_font_program(font_path, font_cache_dir);
      }
      begun.open(std::make_unique<OutputFile>(filename), *program);
    }
    begun.pdf->finish(rest);
    return answer_ok(begun.out->commit());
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
