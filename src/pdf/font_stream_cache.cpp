#include "quorvane/pdf/font_stream_cache.hpp"

#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "quorvane/files/input_file.hpp"
#include "quorvane/pdf/file_output.hpp"
#include "quorvane/pdf/read_buffer.hpp"

namespace quorvane::pdf {
namespace {

// Version 2 of the layout below (metrics and stream); another layout gets another magic.
constexpr char kMagic[8] = {'Q', 'V', 'F', 'O', 'N', 'T', 'Z', '2'};
constexpr std::size_t kHeaderSize = 8 + 8 + 8 + 4 + 4 + 4 + 8 + 8;
// Above what the largest font taken needs (its metrics, and a stream that deflate never grows
// by more than a few per mille).
constexpr std::size_t kCacheFileLimit = 270u << 20;
// The metrics' fixed part; then the name (padded to 4 bytes), the code points (4 bytes each),
// their glyph ids and the advances (2 bytes each).
constexpr std::size_t kMetricsFixed = 56;

// The metrics are read straight into the form they are used in.
static_assert(std::endian::native == std::endian::little, "the cache file holds little-endian tables");

void put(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
}

std::uint64_t get(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

std::uint32_t crc32_of(std::uint32_t crc, const void* data, std::size_t size) {
  return libdeflate_crc32(crc, data, size);
}

std::size_t padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

std::size_t metrics_size(std::size_t name, std::size_t mapped, std::size_t glyphs) {
  return kMetricsFixed + padded(name) + 6 * mapped + 2 * glyphs;
}

std::string metrics_block(const FontProgram& p) {
  std::string out;
  put(out, static_cast<std::uint32_t>(p.units_per_em), 4);
  for (const int v : p.bbox) put(out, static_cast<std::uint32_t>(v), 4);
  put(out, static_cast<std::uint32_t>(p.ascent), 4);
  put(out, static_cast<std::uint32_t>(p.descent), 4);
  put(out, static_cast<std::uint32_t>(p.cap_height), 4);
  put(out, std::bit_cast<std::uint32_t>(p.italic_angle), 4);
  put(out, p.postscript_name.size(), 4);
  put(out, p.file_size, 8);
  put(out, p.codes.size(), 4);
  put(out, p.advances.size(), 4);
  out += p.postscript_name;
  out.resize(padded(out.size()), '\0');
  for (const char32_t cp : p.codes) put(out, cp, 4);
  for (const std::uint16_t gid : p.glyph_ids) put(out, gid, 2);
  for (const std::uint16_t a : p.advances) put(out, a, 2);
  return out;
}

// The metrics as parsing the font gives them, pointing into `block`, or nothing when the block
// does not make sense: it passed the CRC, so this only ever sees a file made to pass it.
std::shared_ptr<FontProgram> read_metrics(std::shared_ptr<const ReadBuffer> buffer, std::size_t size,
                                          std::uint64_t font_size) {
  const std::uint8_t* b = buffer->data();
  if (size < kMetricsFixed) return nullptr;
  auto p = std::make_shared<FontProgram>();
  p->units_per_em = static_cast<int>(get(b, 4));
  for (int i = 0; i < 4; ++i) p->bbox[i] = static_cast<std::int32_t>(get(b + 4 + 4 * i, 4));
  p->ascent = static_cast<std::int32_t>(get(b + 20, 4));
  p->descent = static_cast<std::int32_t>(get(b + 24, 4));
  p->cap_height = static_cast<std::int32_t>(get(b + 28, 4));
  p->italic_angle = std::bit_cast<float>(static_cast<std::uint32_t>(get(b + 32, 4)));
  const std::uint64_t name = get(b + 36, 4);
  p->file_size = static_cast<std::size_t>(get(b + 40, 8));
  const std::uint64_t mapped = get(b + 48, 4), glyphs = get(b + 52, 4);
  if (name == 0 || name > 255 || glyphs == 0 || glyphs > 65535 || mapped > 0x110000 ||
      metrics_size(name, mapped, glyphs) != size || p->units_per_em < 16 || p->units_per_em > 16384 ||
      p->file_size != font_size)
    return nullptr;
  p->postscript_name.assign(reinterpret_cast<const char*>(b + kMetricsFixed), name);
  const std::uint8_t* tables = b + kMetricsFixed + padded(name);
  p->codes = {reinterpret_cast<const char32_t*>(tables), mapped};
  p->glyph_ids = {reinterpret_cast<const std::uint16_t*>(tables + 4 * mapped), mapped};
  p->advances = {reinterpret_cast<const std::uint16_t*>(tables + 6 * mapped), glyphs};
  // In code point order, each once, as the lookup by halving needs; no code mapped to glyph 0.
  for (std::size_t i = 0; i < mapped; ++i)
    if (p->glyph_ids[i] == 0 || (i > 0 && p->codes[i] <= p->codes[i - 1])) return nullptr;
  p->tables = std::move(buffer);
  return p;
}

// mkdir -p for the cache folder, private to the user.
bool make_dirs(const std::string& dir) {
  if (dir.empty()) return false;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const auto slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash != 0 && !make_dirs(dir.substr(0, slash))) return false;
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

std::uint32_t be(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

std::uint32_t font_digest(std::span<const std::uint8_t> data) {
  if (data.size() < 12) return crc32_of(0, data.data(), data.size());
  const std::size_t tables = be(data.data() + 4, 2);
  const std::size_t directory = std::min(data.size(), 12 + 16 * tables);
  std::uint32_t crc = crc32_of(0, data.data(), directory);
  for (std::size_t at = 12; at + 16 <= directory; at += 16) {
    if (std::memcmp(data.data() + at, "head", 4) != 0) continue;
    const std::size_t offset = be(data.data() + at + 8, 4);
    const std::size_t length = be(data.data() + at + 12, 4);
    if (offset < data.size()) crc = crc32_of(crc, data.data() + offset, std::min(length, data.size() - offset));
  }
  return crc;
}

std::string font_stream_cache_file(const std::string& cache_dir, const std::string& font_path) {
  char name[40];
  std::snprintf(name, sizeof name, "font-stream-%08x.cache", crc32_of(0, font_path.data(), font_path.size()));
  return cache_dir + "/" + name;
}

std::shared_ptr<FontProgram> read_cached_font(const std::string& cache_file, const FontIdentity& font) {
  try {
    files::InputFile file(cache_file);
    if (file.size() < kHeaderSize || file.size() > kCacheFileLimit) return nullptr;
    std::uint8_t header[kHeaderSize];
    if (files::read_at(file.fd(), header, sizeof header, 0) != sizeof header) return nullptr;
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return nullptr;
    const FontIdentity stored{get(header + 8, 8), static_cast<std::int64_t>(get(header + 16, 8)),
                              static_cast<std::uint32_t>(get(header + 24, 4))};
    const auto metrics_crc = static_cast<std::uint32_t>(get(header + 28, 4));
    const auto stream_crc = static_cast<std::uint32_t>(get(header + 32, 4));
    const std::uint64_t metrics = get(header + 36, 8), stream = get(header + 44, 8);
    if (!(stored == font) || stream < 6 || metrics > file.size() || metrics + stream != file.size() - kHeaderSize)
      return nullptr;

    // The metrics are checked before they are used: their CRC-32, and that they make sense. The
    // stream must begin as a zlib stream does (deflate, 32 KiB window, a header check that
    // holds); the rest of it is checked against its CRC-32 as it is first copied into a form.
    auto block = std::make_shared<const ReadBuffer>(static_cast<std::size_t>(metrics) + 2);
    const auto with_zlib_header = static_cast<std::size_t>(metrics) + 2;
    if (files::read_at(file.fd(), block->data(), with_zlib_header, kHeaderSize) != with_zlib_header) return nullptr;
    const std::uint8_t* z = block->data() + metrics;
    if (z[0] != 0x78 || (z[0] * 256 + z[1]) % 31 != 0) return nullptr;
    if (crc32_of(0, block->data(), static_cast<std::size_t>(metrics)) != metrics_crc) return nullptr;
    auto program = read_metrics(std::move(block), static_cast<std::size_t>(metrics), font.size);
    if (!program) return nullptr;
    program->stream =
        StreamBytes::in_file(file.release(), kHeaderSize + metrics, static_cast<std::size_t>(stream), stream_crc);
    program->stream_from_cache = true;
    return program;
  } catch (const files::ReadError&) {
    return nullptr;  // absent or unreadable: parse and compress instead
  }
}

bool store_cached_font(const std::string& cache_file, const FontIdentity& font, const FontProgram& program,
                       std::span<const std::uint8_t> stream) {
  const auto slash = cache_file.find_last_of('/');
  if (slash == std::string::npos || !make_dirs(cache_file.substr(0, slash))) return false;
  const std::string metrics = metrics_block(program);
  std::string header(kMagic, sizeof kMagic);
  put(header, font.size, 8);
  put(header, static_cast<std::uint64_t>(font.mtime_ns), 8);
  put(header, font.digest, 4);
  put(header, crc32_of(0, metrics.data(), metrics.size()), 4);
  put(header, crc32_of(0, stream.data(), stream.size()), 4);
  put(header, metrics.size(), 8);
  put(header, stream.size(), 8);
  try {
    write_file_replacing(cache_file, [&](std::FILE* out) {
      if (std::fwrite(header.data(), 1, header.size(), out) != header.size() ||
          std::fwrite(metrics.data(), 1, metrics.size(), out) != metrics.size() ||
          std::fwrite(stream.data(), 1, stream.size(), out) != stream.size())
        throw FileError("Error: cannot write the font cache");
    });
    return true;
  } catch (const FileError&) {
    return false;
  }
}

}  // namespace quorvane::pdf
