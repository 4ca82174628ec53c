#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "quorvane/pdf/font_program.hpp"

namespace quorvane::pdf {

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

// What the form needs of a font depends only on the font file, so it is kept between runs in
// the user's cache folder: one file per font path, a fixed header (magic, the font's identity,
// the CRC-32s and the lengths of the two parts that follow), the font's metrics (names,
// dimensions, character map, advances) and the deflated FontFile2 stream.
std::string font_stream_cache_file(const std::string& cache_dir, const std::string& font_path);

// The stored font, its stream left in the file; nothing when the file is absent, made from
// another font (size, time or digest differ), short, or damaged (the metrics' CRC-32, the zlib
// header or the metrics themselves do not hold). The stream is checked against its CRC-32 when
// it is first used (StreamBytes).
std::shared_ptr<FontProgram> read_cached_font(const std::string& cache_file, const FontIdentity& font);

// Writes `program`'s metrics and `stream` for the font (a temporary file renamed over the old
// one, so a reader sees either file whole). False when it cannot be written; the cache is then
// simply not used.
bool store_cached_font(const std::string& cache_file, const FontIdentity& font, const FontProgram& program,
                       std::span<const std::uint8_t> stream);

}  // namespace quorvane::pdf
