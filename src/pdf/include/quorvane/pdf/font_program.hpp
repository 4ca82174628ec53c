#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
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
  // Unicode -> glyph id: the mapped code points in ascending order and the glyph of each, blocks
  // of memory searched by halving, where a hash map would allocate a node for each of the font's
  // tens of thousands of characters.
  std::span<const char32_t> codes;
  std::span<const std::uint16_t> glyph_ids;
  std::span<const std::uint16_t> advances;  // font units, by glyph id
  std::shared_ptr<const void> tables;       // what the three spans lie in
  std::size_t file_size = 0;                         // /Length1
  StreamBytes stream;                                // zlib stream of the whole file
  bool stream_from_cache = false;                    // from the cache folder, not parsed and compressed

  std::uint16_t glyph(char32_t cp) const {
    const auto it = std::lower_bound(codes.begin(), codes.end(), cp);
    return it == codes.end() || *it != cp ? 0 : glyph_ids[static_cast<std::size_t>(it - codes.begin())];
  }
  // Advance in 1/1000 em.
  int width_1000(std::uint16_t gid) const;
};

// The font at `path`: taken from the cache folder `cache_dir` when a stored one fits, else parsed
// and compressed (and stored there). An empty `cache_dir` keeps nothing. Throws FontError.
std::shared_ptr<FontProgram> build_font_program(const std::string& path, const std::string& cache_dir);

// build_font_program on first use, reused while the file's size and modification time stay
// the same.
std::shared_ptr<const FontProgram> load_font_program(const std::string& path, const std::string& cache_dir = {});

// The same, made from the font file and stored anew in `cache_dir`, for when the stored stream
// turned out damaged (StreamDamaged); later loads get this one.
std::shared_ptr<const FontProgram> reload_font_program(const std::string& path, const std::string& cache_dir);

}  // namespace quorvane::pdf
