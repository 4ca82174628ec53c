#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "quorvane/pdf/stream_bytes.hpp"

namespace quorvane::pdf {

// What a cached stream was made from. The digest is a CRC-32 of the font's table directory (every
// table's checksum) and its head table (the checksum of the whole file), so a font replaced by
// another of the same size and time stamp does not pass for the old one, and checking it reads
// a few pages of the font rather than all of it.
struct FontIdentity {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint32_t digest = 0;
  bool operator==(const FontIdentity&) const = default;
};

// The deflated FontFile2 stream depends only on the font file, so it is kept between runs in
// the user's cache folder: one file per font path, a fixed header (magic, the font's identity,
// the stream's length and CRC-32) followed by the zlib stream.
std::string font_stream_cache_file(const std::string& cache_dir, const std::string& font_path);

// The stored stream of that font, checked whole; nothing when the file is absent, made from
// another font (size, time or digest differ), short, or damaged (its CRC-32 or zlib header do
// not match).
std::optional<StreamBytes> read_font_stream(const std::string& cache_file, const FontIdentity& font);

// Writes the stream for the font (a temporary file renamed over the old one, so a reader sees
// either file whole). False when it cannot be written; the cache is then simply not used.
bool store_font_stream(const std::string& cache_file, const FontIdentity& font, std::span<const std::uint8_t> stream);

}  // namespace quorvane::pdf
