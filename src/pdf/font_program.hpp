#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "form_error.hpp"
#include "quorvane/files/input_file.hpp"

namespace quorvane::pdf {

class FontError : public FormError {
 public:
  using FormError::FormError;
};

// The stored stream is not what was stored: the cache file was changed or cut short in place.
class StreamDamaged : public FormError {
 public:
  StreamDamaged() : FormError("Error: the font's stored stream is damaged") {}
};

// The FontFile2 stream, a zlib stream of the whole font file: in memory when just compressed,
// else `size` bytes at `offset` of the open cache file, whose CRC-32 is `crc`.
struct FontStream {
  std::shared_ptr<const std::uint8_t[]> memory;
  std::shared_ptr<const files::InputFile> file;
  std::uint64_t offset = 0;
  std::size_t size = 0;
  std::uint32_t crc = 0;
};

// Hands the stream to `put` piece by piece. A stored one is read 1 MiB at a time into one
// buffer, each piece taken into the CRC-32 as it goes to `put`: what `put` got is what is
// checked, whatever happens to the file meanwhile. Throws StreamDamaged when that is not the
// stream (the CRC-32 differs, the file ends early or cannot be read).
void copy_stream(const FontStream& stream, const std::function<void(std::span<const std::uint8_t>)>& put);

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
  std::size_t file_size = 0;                // /Length1
  FontStream stream;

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

// For a stored stream found damaged: forgets the font loaded and removes the stored one, so the
// next load makes it from the font file again.
void forget_stored_font(const std::string& path, const std::string& cache_dir);

}  // namespace quorvane::pdf
