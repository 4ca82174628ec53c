#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

class Buffer;  // qpdf

namespace quorvane::pdf {

class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A TrueType font file read once: its character map, advances and the whole file
// compressed for a FontFile2 stream.
struct FontProgram {
  std::string postscript_name;
  int units_per_em = 1000;
  int bbox[4] = {0, 0, 0, 0};  // font units
  int ascent = 0;
  int descent = 0;
  int cap_height = 0;
  float italic_angle = 0;
  std::unordered_map<char32_t, std::uint16_t> cmap;  // Unicode -> glyph id
  std::vector<std::uint16_t> advances;               // font units, by glyph id
  std::size_t file_size = 0;                         // /Length1
  std::shared_ptr<Buffer> compressed;                // zlib stream of the whole file

  std::uint16_t glyph(char32_t cp) const {
    const auto it = cmap.find(cp);
    return it == cmap.end() ? 0 : it->second;
  }
  // Advance in 1/1000 em.
  int width_1000(std::uint16_t gid) const;
};

// The font at `path`, parsed and compressed on first use and reused while the file's
// size and modification time stay the same. Throws FontError.
std::shared_ptr<const FontProgram> load_font_program(const std::string& path);

}  // namespace quorvane::pdf
