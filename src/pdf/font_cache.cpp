#include "font_cache.hpp"

#include <libdeflate.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "quorvane/files/durable_file.hpp"
#include "quorvane/files/input_file.hpp"

namespace quorvane::pdf {
namespace {

using font_cache::Header;
using font_cache::Metrics;

// Above what the largest font taken needs (its metrics, and a stream that deflate never grows
// by more than a few per mille).
constexpr std::size_t kCacheFileLimit = 270u << 20;

// The metrics are read straight into the form they are used in.
static_assert(std::endian::native == std::endian::little, "the cache file holds little-endian tables");

std::uint32_t crc32_of(std::uint32_t crc, const void* data, std::size_t size) {
  return static_cast<std::uint32_t>(libdeflate_crc32(crc, data, size));
}

std::size_t padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

std::size_t metrics_size(std::size_t name, std::size_t mapped, std::size_t glyphs) {
  return sizeof(Metrics) + padded(name) + 6 * mapped + 2 * glyphs;
}

template <class T>
void append(std::string& out, const T& value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
void append(std::string& out, std::span<const T> values) {
  out.append(reinterpret_cast<const char*>(values.data()), values.size_bytes());
}

std::string metrics_block(const FontProgram& p) {
  Metrics m{};
  m.units_per_em = p.units_per_em;
  std::copy(std::begin(p.bbox), std::end(p.bbox), m.bbox);
  m.ascent = p.ascent;
  m.descent = p.descent;
  m.cap_height = p.cap_height;
  m.italic_angle = p.italic_angle;
  m.name_length = static_cast<std::uint32_t>(p.postscript_name.size());
  m.file_size = p.file_size;
  m.mapped = static_cast<std::uint32_t>(p.codes.size());
  m.glyphs = static_cast<std::uint32_t>(p.advances.size());
  std::string out;
  append(out, m);
  out += p.postscript_name;
  out.resize(padded(out.size()), '\0');
  append(out, p.codes);
  append(out, p.glyph_ids);
  append(out, p.advances);
  return out;
}

// The metrics as parsing the font gives them, pointing into `block`, or nothing when the block
// does not make sense: it passed the CRC, so this only ever sees a file made to pass it.
std::shared_ptr<FontProgram> read_metrics(std::shared_ptr<const std::uint8_t[]> block, std::size_t size,
                                          std::uint64_t font_size) {
  if (size < sizeof(Metrics)) return nullptr;
  Metrics m;
  std::memcpy(&m, block.get(), sizeof m);
  const std::uint64_t name = m.name_length, mapped = m.mapped, glyphs = m.glyphs;
  if (name == 0 || name > 255 || glyphs == 0 || glyphs > 65535 || mapped > 0x110000 ||
      metrics_size(name, mapped, glyphs) != size || m.units_per_em < 16 || m.units_per_em > 16384 ||
      m.file_size != font_size)
    return nullptr;
  auto p = std::make_shared<FontProgram>();
  p->units_per_em = m.units_per_em;
  std::copy(std::begin(m.bbox), std::end(m.bbox), p->bbox);
  p->ascent = m.ascent;
  p->descent = m.descent;
  p->cap_height = m.cap_height;
  p->italic_angle = m.italic_angle;
  p->file_size = static_cast<std::size_t>(m.file_size);
  const std::uint8_t* b = block.get();
  p->postscript_name.assign(reinterpret_cast<const char*>(b + sizeof m), name);
  const std::uint8_t* tables = b + sizeof m + padded(name);
  p->codes = {reinterpret_cast<const char32_t*>(tables), mapped};
  p->glyph_ids = {reinterpret_cast<const std::uint16_t*>(tables + 4 * mapped), mapped};
  p->advances = {reinterpret_cast<const std::uint16_t*>(tables + 6 * mapped), glyphs};
  // In code point order, each once, as the lookup by halving needs; no code mapped to glyph 0.
  for (std::size_t i = 0; i < mapped; ++i)
    if (p->glyph_ids[i] == 0 || (i > 0 && p->codes[i] <= p->codes[i - 1])) return nullptr;
  p->tables = std::move(block);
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

std::string font_cache_file(const std::string& cache_dir, const std::string& font_path) {
  char name[40];
  std::snprintf(name, sizeof name, "font-stream-%08x.cache", crc32_of(0, font_path.data(), font_path.size()));
  return cache_dir + "/" + name;
}

std::shared_ptr<FontProgram> read_cached_font(const std::string& cache_file, const FontIdentity& font) {
  try {
    auto file = std::make_shared<const files::InputFile>(cache_file);
    Header h;
    if (file->size() < sizeof h || file->size() > kCacheFileLimit) return nullptr;
    if (files::read_at(file->fd(), &h, sizeof h, 0) != sizeof h) return nullptr;
    if (std::memcmp(h.magic, font_cache::kMagic, sizeof h.magic) != 0) return nullptr;
    if (!(FontIdentity{h.font_size, h.font_mtime_ns, h.font_digest} == font) || h.metrics_length > file->size() ||
        h.metrics_length + h.stream_length != file->size() - sizeof h)
      return nullptr;

    // The metrics are checked before they are used: their CRC-32, and that they make sense. The
    // stream is checked against its CRC-32 as it is copied into a form.
    const auto metrics = static_cast<std::size_t>(h.metrics_length);
    std::shared_ptr<std::uint8_t[]> block = std::make_shared_for_overwrite<std::uint8_t[]>(metrics);
    if (files::read_at(file->fd(), block.get(), metrics, sizeof h) != metrics) return nullptr;
    if (crc32_of(0, block.get(), metrics) != h.metrics_crc) return nullptr;
    auto program = read_metrics(std::move(block), metrics, font.size);
    if (!program) return nullptr;
    program->stream = {nullptr, std::move(file), sizeof h + metrics, static_cast<std::size_t>(h.stream_length),
                       h.stream_crc};
    return program;
  } catch (const files::ReadError&) {
    return nullptr;  // absent, not a regular file, or unreadable: parse and compress instead
  }
}

bool store_cached_font(const std::string& cache_file, const FontIdentity& font, const FontProgram& program,
                       std::span<const std::uint8_t> stream) {
  const auto slash = cache_file.find_last_of('/');
  if (slash == std::string::npos || !make_dirs(cache_file.substr(0, slash))) return false;
  const std::string metrics = metrics_block(program);
  Header h{};
  std::memcpy(h.magic, font_cache::kMagic, sizeof h.magic);
  h.font_size = font.size;
  h.font_mtime_ns = font.mtime_ns;
  h.font_digest = font.digest;
  h.metrics_crc = crc32_of(0, metrics.data(), metrics.size());
  h.stream_crc = crc32_of(0, stream.data(), stream.size());
  h.metrics_length = metrics.size();
  h.stream_length = stream.size();
  std::string head;
  append(head, h);
  try {
    // Ours alone, and made again when lost: no flush to the device.
    files::write_file_durably(
        cache_file,
        [&](int fd) {
          files::write_all(fd, head);
          files::write_all(fd, metrics);
          files::write_all(fd, stream);
        },
        {.new_file_mode = 0600, .flush = false, .replace_name = true});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace quorvane::pdf
