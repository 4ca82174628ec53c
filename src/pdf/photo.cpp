/*
 * Turns a photo given as a data URL into bytes, then into a DecodedImage ready to embed.
 * decode_image recognises the format by its leading signature. PNG goes through libpng's
 * simplified API into 8-bit gray or RGB samples, with any alpha split into its own plane. JPEG is
 * decoded in full only to prove it sound, and its original bytes are kept. Both answer nullopt for
 * pictures of zero size or over kMaxPixels; data_url_bytes throws PhotoError.
 */
#include "photo.hpp"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "quorvane/text/base64.hpp"

namespace quorvane::pdf {

const char* const photo_placeholder =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAScAAAGdCAYAAABQC7VSAAAB8ElEQVR42u3BMQEAAADCoPVPbQ0PoA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAADgwABxsgAB+t3rzwAAAABJRU5ErkJggg=="
    ;

namespace {

// Guards against pictures whose decoded pixels would not fit in memory sensibly.
constexpr std::uint64_t kMaxPixels = 100'000'000;

bool is_png(std::string_view b) {
  // The fixed eight-byte PNG signature.
  return b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
}

bool is_jpeg(std::string_view b) {
  // The JPEG start-of-image marker followed by the start of the next marker.
  return b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8 &&
         static_cast<unsigned char>(b[2]) == 0xFF;
}

std::optional<DecodedImage> decode_png(std::string_view bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    png_image_free(&image);
    return std::nullopt;
  }
  if (image.width == 0 || image.height == 0 ||
      static_cast<std::uint64_t>(image.width) * image.height > kMaxPixels) {
    png_image_free(&image);
    return std::nullopt;
  }
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  const bool color = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
  // Keeps only the color and alpha flags, so libpng delivers 8-bit samples with one or three
  // channels plus alpha when present, rather than a colormap or 16-bit form.
  image.format = (color ? PNG_FORMAT_FLAG_COLOR : 0U) | (alpha ? PNG_FORMAT_FLAG_ALPHA : 0U);
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  // Row stride 0 means packed rows; no background is needed because alpha is kept, not composed.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  DecodedImage out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.components = color ? 3 : 1;
  const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
  const std::size_t step = static_cast<std::size_t>(out.components) + (alpha ? 1 : 0);
  // Without alpha, the packed pixels are already the row-by-row samples to embed.
  if (!alpha) {
    out.data.assign(reinterpret_cast<const char*>(pixels.data()), pixels.size());
    return out;
  }
  out.data.reserve(n * static_cast<std::size_t>(out.components));
  out.alpha.reserve(n);
  // Splits interleaved pixels: for RGBA the step is 4, bytes 0 to 2 go to data and byte 3 goes to
  // alpha.
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char* px = pixels.data() + i * step;
    out.data.append(reinterpret_cast<const char*>(px), static_cast<std::size_t>(out.components));
    out.alpha.push_back(static_cast<char>(px[out.components]));
  }
  return out;
}

struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// libjpeg expects error_exit never to return, so it jumps back to the setjmp in decode_jpeg.
void jpeg_error_exit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

void jpeg_quiet(j_common_ptr, int) {}

// Decodes the whole picture to be sure it is sound, then keeps the original bytes.
std::optional<DecodedImage> decode_jpeg(std::string_view bytes) {
  jpeg_decompress_struct cinfo;
  JpegErrorManager err;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = jpeg_error_exit;
  err.base.emit_message = jpeg_quiet;
  // Nothing with a destructor lives between setjmp and the calls that may jump; the row buffer
  // belongs to the decoder's own pool.
  if (setjmp(err.jump) != 0) {
    // Any decoding error lands here, and the decoder is freed.
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  const bool too_big = cinfo.image_width == 0 || cinfo.image_height == 0 ||
                       static_cast<std::uint64_t>(cinfo.image_width) * cinfo.image_height > kMaxPixels;
  const int components = cinfo.num_components;
  const bool adobe = cinfo.saw_Adobe_marker != 0;
  // Only gray, RGB and CMYK match the color spaces write_image can name.
  if (too_big || (components != 1 && components != 3 && components != 4)) {
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  jpeg_start_decompress(&cinfo);
  // A single row, reused for every scanline; the samples are read only so the decoder passes over
  // all the data.
  JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                               cinfo.output_width * static_cast<JDIMENSION>(cinfo.output_components), 1);
  while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 1);
  jpeg_finish_decompress(&cinfo);
  // Warnings mean corrupt or truncated data that a viewer would show damaged.
  const bool damaged = err.base.num_warnings != 0;
  DecodedImage out;
  out.encoding = DecodedImage::Encoding::Jpeg;
  out.width = static_cast<int>(cinfo.image_width);
  out.height = static_cast<int>(cinfo.image_height);
  out.components = components;
  out.inverted_cmyk = components == 4 && adobe;
  jpeg_destroy_decompress(&cinfo);
  if (damaged) return std::nullopt;
  // The original bytes, not the decoded samples, are what gets embedded.
  out.data.assign(bytes.data(), bytes.size());
  return out;
}

}  // namespace

std::string data_url_bytes(std::string_view url) {
  const auto semi = url.find(';');
  if (semi == std::string_view::npos) throw PhotoError("the photo is not a data URL (no \";\")");
  if (!url.substr(0, semi).starts_with("data:")) throw PhotoError("the photo is not a data URL");
  std::string_view second = url.substr(semi + 1);
  if (const auto next = second.find(';'); next != std::string_view::npos) second = second.substr(0, next);
  // For data:image/png;base64,AAAA the second piece is base64,AAAA, and the part after its last
  // comma, AAAA, is decoded.
  if (const auto comma = second.rfind(','); comma != std::string_view::npos) second = second.substr(comma + 1);
  auto bytes = text::base64_decode(second);
  if (!bytes) throw PhotoError("the photo's Base64 text is not valid");
  return std::move(*bytes);
}

std::optional<DecodedImage> decode_image(std::string_view bytes) {
  // PNG is tried first; bytes matching neither signature answer nullopt.
  if (is_png(bytes)) return decode_png(bytes);
  if (is_jpeg(bytes)) return decode_jpeg(bytes);
  return std::nullopt;
}

}  // namespace quorvane::pdf
