#pragma once
#include <string>
#include <vector>

#include "glyph_font.hpp"
#include "layer.hpp"
#include "quorvane/json/json.hpp"

namespace quorvane::pdf::testing {

// The shipped font, found through QV_SOURCE_DIR.
std::string font_path();

// A font whose glyph id is the code point itself (BMP only); U+E000 and controls have no glyph.
GlyphFont identity_font();

// The code points of a Tj operand written by identity_font().
std::u32string glyph_text(const Operand& hex);
std::u32string u32(const std::string& utf8);

// Operations of one kind, in order.
std::vector<Operation> ops_named(const Layer& layer, const std::string& op);

// Pictures made on the spot: a gradient of w x h pixels.
std::string make_jpeg(int w, int h, int quality = 85);
std::string make_png(int w, int h, bool alpha);
std::string data_url(const std::string& media_type, const std::string& bytes);

// A fresh empty folder under the build tree (or /tmp), removed when the test program ends.
std::string temp_dir(const std::string& name);

// Output of a shell command, with its exit status.
struct CommandResult {
  int status = -1;
  std::string output;
};
CommandResult run(const std::string& command);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);

// A ResumeDoc with every section filled.
Json full_resume_doc(const std::string& photo);

}  // namespace quorvane::pdf::testing
