#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "form_error.hpp"

namespace quorvane::pdf {

// A 295 x 413 fully transparent PNG, placed when the document has no photo.
extern const char* const photo_placeholder;

// The photo text is not a usable data URL, or its Base64 text is invalid.
class PhotoError : public FormError {
 public:
  using FormError::FormError;
};

// The bytes of a data URL: only the second ";"-separated piece is read. Throws PhotoError.
std::string data_url_bytes(std::string_view url);

// An image ready to embed: 8-bit samples, or JPEG bytes to embed as they are.
struct DecodedImage {
  enum class Encoding { Raw, Jpeg };
  Encoding encoding = Encoding::Raw;
  int width = 0;
  int height = 0;
  int components = 3;     // 1 gray, 3 RGB, 4 CMYK (JPEG only)
  bool inverted_cmyk = false;  // Adobe CMYK JPEG
  std::string data;       // raw samples, row by row, or the JPEG file
  std::string alpha;      // one byte per pixel, empty when opaque
};

// Recognises PNG and JPEG from the bytes themselves; nullopt when they do not decode.
std::optional<DecodedImage> decode_image(std::string_view bytes);

}  // namespace quorvane::pdf
