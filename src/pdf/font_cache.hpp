#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "font_program.hpp"

namespace quorvane::pdf {

// What the form needs of a font depends only on the font file, so it is kept between runs in
// the user's cache folder: one file per font path, laid out as below in the machine's own
// (little-endian) order, then the deflated FontFile2 stream.
namespace font_cache {

inline constexpr char kMagic[8] = {'Q', 'V', 'F', 'O', 'N', 'T', 'Z', '2'};  // another layout, another magic

struct [[gnu::packed]] Header {
  char magic[8];
  // What the font was made from (FontIdentity).
  std::uint64_t font_size;
  std::int64_t font_mtime_ns;
  std::uint32_t font_digest;
  // The two parts that follow.
  std::uint32_t metrics_crc;
  std::uint32_t stream_crc;
  std::uint64_t metrics_length;
  std::uint64_t stream_length;
};
static_assert(sizeof(Header) == 52);

// The metrics: this fixed part, then the PostScript name padded to 4 bytes, the mapped code
// points (4 bytes each), their glyph ids and the advances by glyph id (2 bytes each).
struct Metrics {
  std::int32_t units_per_em;
  std::int32_t bbox[4];
  std::int32_t ascent;
  std::int32_t descent;
  std::int32_t cap_height;
  float italic_angle;
  std::uint32_t name_length;
  std::uint64_t file_size;
  std::uint32_t mapped;
  std::uint32_t glyphs;
};
static_assert(sizeof(Metrics) == 56);

}  // namespace font_cache

// What a cached font was made from. The digest is a CRC-32 of the font's table directory (every
// table's checksum) and its head table (the checksum of the whole file), so a font replaced by
// another of the same size and time stamp does not pass for the old one, and checking it reads
// a few pages of the font rather than all of it.
struct FontIdentity {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint32_t digest = 0;
  bool operator==(const FontIdentity&) const = default;
};

// FontIdentity's digest of the font file.
std::uint32_t font_digest(std::span<const std::uint8_t> font_file);

// The cache file of the font at `font_path` in the folder `cache_dir`.
std::string font_cache_file(const std::string& cache_dir, const std::string& font_path);

// The stored font, its stream left in the file; nothing when the file is absent or not a regular
// file, made from another font (size, time or digest differ), short, or damaged (the metrics'
// CRC-32 or the metrics themselves do not hold). The stream is checked as it is copied
// (copy_stream).
std::shared_ptr<FontProgram> read_cached_font(const std::string& cache_file, const FontIdentity& font);

// Stores `program`'s metrics and `stream` for the font: a temporary file renamed over whatever
// stands at the name, so a reader sees either file whole and a link there is replaced, never
// followed. False when it cannot be written; the cache is then simply not used.
bool store_cached_font(const std::string& cache_file, const FontIdentity& font, const FontProgram& program,
                       std::span<const std::uint8_t> stream);

}  // namespace quorvane::pdf
