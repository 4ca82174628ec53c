#pragma once
#include <string>
#include <string_view>

namespace quorvane::resume {

// The one-part form around the file's bytes.
struct MultipartFraming {
  std::string boundary;
  std::string head;  // boundary line, part headers, empty line
  std::string tail;  // line break and closing boundary line
  std::string content_type() const { return "multipart/form-data; boundary=" + boundary; }
};

// A fresh random boundary: 4 groups of 16 hex digits.
std::string make_boundary();

// The filename parameter's quoted-string content: backslash and double quote
// are escaped with a backslash; line breaks are percent-encoded so that no
// path can end the header line.
std::string escape_form_filename(std::string_view filename);

MultipartFraming multipart_framing(std::string boundary, std::string_view filename);

}  // namespace quorvane::resume
