#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "quorvane/pdf/stream_bytes.hpp"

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
  // Unicode -> glyph id, in code point order: one block of memory, searched by halving, where a
  // hash map would allocate a node for each of the font's tens of thousands of characters.
  std::vector<std::pair<char32_t, std::uint16_t>> cmap;
  std::vector<std::uint16_t> advances;               // font units, by glyph id
  std::size_t file_size = 0;                         // /Length1
  StreamBytes stream;                                // zlib stream of the whole file
  bool stream_from_cache = false;                    // read from the cache folder, not compressed

  std::uint16_t glyph(char32_t cp) const {
    const auto it = std::lower_bound(cmap.begin(), cmap.end(), cp, [](const auto& e, char32_t c) { return e.first < c; });
    return it == cmap.end() || it->first != cp ? 0 : it->second;
  }
  // Advance in 1/1000 em.
  int width_1000(std::uint16_t gid) const;
};

// The font at `path` parsed, with its stream from the cache folder `cache_dir` when a stored one
// fits, else compressed (and stored there). An empty `cache_dir` keeps nothing. Throws FontError.
std::shared_ptr<FontProgram> build_font_program(const std::string& path, const std::string& cache_dir);

// build_font_program on first use, reused while the file's size and modification time stay
// the same.
std::shared_ptr<const FontProgram> load_font_program(const std::string& path, const std::string& cache_dir = {});

}  // namespace quorvane::pdf
