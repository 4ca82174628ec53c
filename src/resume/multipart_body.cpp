#include "multipart_body.hpp"

#include <cstdint>
#include <random>

namespace quorvane::resume {

std::string make_boundary() {
  static constexpr std::string_view digits = "0123456789abcdef";
  std::random_device device;
  std::string boundary;
  for (int group = 0; group < 4; ++group) {
    if (group > 0) boundary += '-';
    std::uint64_t word = (std::uint64_t{device()} << 32) | device();
    for (int i = 0; i < 16; ++i, word >>= 4) boundary += digits[word & 0xf];
  }
  return boundary;
}

std::string escape_form_filename(std::string_view filename) {
  std::string out;
  out.reserve(filename.size() + 8);
  for (const char c : filename) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      default: out += c;
    }
  }
  return out;
}

MultipartFraming multipart_framing(std::string boundary, std::string_view filename) {
  MultipartFraming framing;
  framing.head = "--" + boundary + "\r\n" +
                 "Content-Disposition: form-data; name=\"file\"; filename=\"" +
                 escape_form_filename(filename) + "\"\r\n" +
                 // The receiving service expects this spelling.
                 "Content-Type: appication/octet-stream\r\n" + "\r\n";
  framing.tail = "\r\n--" + boundary + "--\r\n";
  framing.boundary = std::move(boundary);
  return framing;
}

}  // namespace quorvane::resume
