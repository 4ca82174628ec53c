/*
 * Turns a TrueType file into a FontProgram: it maps the file and uses a matching per-path cache
 * entry if there is one. Otherwise it reads metrics and the Unicode map with FreeType, deflates
 * the whole file into one zlib stream and stores both in the cache. load_font_program keeps the
 * last build in one process-wide slot under a mutex, reused while path, size and modification time
 * match. forget_stored_font empties that slot and deletes the cache file. copy_stream hands out
 * the stream from memory or in CRC-checked pieces from the cache file.
 */
#include "font_program.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "deflate.hpp"
#include "font_cache.hpp"
#include "quorvane/files/input_file.hpp"
#include "quorvane/files/mapped_file.hpp"

namespace quorvane::pdf {
namespace {

// Compression level of the font stream: done once per font, so favour size only mildly.
constexpr int kFontCompressionLevel = 6;

struct CacheKey {
  std::string path;
  off_t size = -1;
  std::int64_t mtime_ns = 0;
  bool operator==(const CacheKey&) const = default;
};

// The font is some 15 MB; a file many times that is no font of ours.
constexpr std::size_t kFontFileLimit = 256u << 20;

// The stored stream is copied in pieces this large: in smaller ones the form's pages reach the
// disk markedly slower than from one write of the whole.
constexpr std::size_t kPiece = 1024 * 1024;

// The whole file as one zlib stream.
FontStream deflate_all(std::span<const std::uint8_t> data) {
  const Deflater deflate(kFontCompressionLevel);
  FontStream s;
  // The buffer keeps its worst-case size, and only the first s.size bytes are the stream.
  auto memory = std::make_shared_for_overwrite<std::uint8_t[]>(deflate.bound(data.size()));
  s.size = deflate.compress(data, memory.get());
  s.memory = std::move(memory);
  return s;
}

// Releases FreeType on every exit from parse, throws included, and frees the face before the
// library that owns it.
struct FaceHolder {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  ~FaceHolder() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

// Reads everything through a FreeType face over the mapped bytes, and only the copied tables
// outlive this call.
std::shared_ptr<FontProgram> parse(const std::string& path, std::span<const std::uint8_t> data) {
  FaceHolder h;
  if (FT_Init_FreeType(&h.lib) != 0) throw FontError("cannot start the font engine");
  if (FT_New_Memory_Face(h.lib, data.data(), static_cast<FT_Long>(data.size()),
                         0, &h.face) != 0)
    throw FontError("the font file " + path + " is not a usable TrueType font");
  FT_Face face = h.face;
  FT_ULong glyf_len = 0;
  // Only glyf outlines are taken, since the whole file goes into a FontFile2 stream.
  if (!FT_IS_SFNT(face) || FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &glyf_len) != 0 || glyf_len == 0)
    throw FontError("the font file " + path + " has no TrueType outlines");
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
    throw FontError("the font file " + path + " has no Unicode character map");
  // Glyph ids must fit in 16 bits, and units_per_EM is a divisor in width_1000, so it cannot be
  // zero.
  if (face->num_glyphs <= 0 || face->num_glyphs > 65535 || face->units_per_EM == 0)
    throw FontError("the font file " + path + " is not a usable TrueType font");

  auto p = std::make_shared<FontProgram>();
  const char* ps = FT_Get_Postscript_Name(face);
  p->postscript_name = ps ? ps : "Font";
  p->units_per_em = face->units_per_EM;
  p->bbox[0] = static_cast<int>(face->bbox.xMin);
  p->bbox[1] = static_cast<int>(face->bbox.yMin);
  p->bbox[2] = static_cast<int>(face->bbox.xMax);
  p->bbox[3] = static_cast<int>(face->bbox.yMax);
  p->ascent = face->ascender;
  p->descent = face->descender;
  // The ascender stands in for cap height unless an OS/2 table of version 2 or later gives a
  // positive sCapHeight.
  p->cap_height = face->ascender;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->version >= 2 && os2->sCapHeight > 0)
    p->cap_height = os2->sCapHeight;
  if (const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST)))
    p->italic_angle = static_cast<float>(post->italicAngle) / 65536.0F;

  struct Tables {
    std::vector<char32_t> codes;
    std::vector<std::uint16_t> glyph_ids, advances;
  };
  // One shared block holds the vectors the spans point into, and p->tables keeps it alive.
  auto tables = std::make_shared<Tables>();
  // The character map comes out in ascending code point order.
  std::vector<std::pair<char32_t, std::uint16_t>> cmap;
  cmap.reserve(static_cast<std::size_t>(face->num_glyphs));
  FT_UInt gid = 0;
  FT_ULong cp = FT_Get_First_Char(face, &gid);
  // FreeType's glyph 0 ends the walk, so every kept code maps to a nonzero glyph, as read_metrics
  // also demands of cached tables.
  while (gid != 0) {
    cmap.emplace_back(static_cast<char32_t>(cp), static_cast<std::uint16_t>(gid));
    cp = FT_Get_Next_Char(face, cp, &gid);
  }
  // The map is sorted only if it came out of order, since glyph() searches codes by halving.
  if (!std::is_sorted(cmap.begin(), cmap.end())) std::sort(cmap.begin(), cmap.end());
  tables->codes.reserve(cmap.size());
  tables->glyph_ids.reserve(cmap.size());
  for (const auto& [code, glyph] : cmap) {
    tables->codes.push_back(code);
    tables->glyph_ids.push_back(glyph);
  }

  const auto n = static_cast<FT_UInt>(face->num_glyphs);
  const auto adv = std::make_unique_for_overwrite<FT_Fixed[]>(n);
  if (FT_Get_Advances(face, 0, n, FT_LOAD_NO_SCALE, adv.get()) != 0)
    throw FontError("cannot read the glyph widths of " + path);
  tables->advances.reserve(n);
  for (FT_UInt i = 0; i < n; ++i)
    tables->advances.push_back(static_cast<std::uint16_t>(adv[i] < 0 ? 0 : (adv[i] > 65535 ? 65535 : adv[i])));
  p->codes = tables->codes;
  p->glyph_ids = tables->glyph_ids;
  p->advances = tables->advances;
  p->tables = std::move(tables);
  p->file_size = data.size();
  return p;
}

}  // namespace

int FontProgram::width_1000(std::uint16_t gid) const {
  if (gid >= advances.size()) return 0;
  // The result is rounded to nearest; an advance of 1229 at 2048 units per em gives (1229000 +
  // 1024) / 2048 = 600.
  return static_cast<int>((static_cast<long>(advances[gid]) * 1000 + units_per_em / 2) / units_per_em);
}

void copy_stream(const FontStream& stream, const std::function<void(std::span<const std::uint8_t>)>& put) {
  if (!stream.file) return put({stream.memory.get(), stream.size});
  const auto piece = std::make_unique_for_overwrite<std::uint8_t[]>(kPiece);
  std::uint32_t crc = 0;
  for (std::uint64_t done = 0; done < stream.size;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, stream.size - done));
    try {
      // A short read means the file ended early, and it is reported as damage just like a read
      // error.
      if (files::read_at(stream.file->fd(), piece.get(), n, stream.offset + done) != n) throw StreamDamaged();
    } catch (const files::ReadError&) {
      throw StreamDamaged();
    }
    crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, piece.get(), n));
    put({piece.get(), n});
    done += n;
  }
  // The check comes only after put has taken every piece, so when this throws, put already holds
  // the damaged stream.
  if (crc != stream.crc) throw StreamDamaged();
}

std::shared_ptr<FontProgram> build_font_program(const std::string& path, const std::string& cache_dir) {
  std::unique_ptr<const files::MappedFile> file;
  try {
    file = std::make_unique<const files::MappedFile>(path, kFontFileLimit);
  } catch (const files::ReadError& e) {
    throw FontError("cannot read the font file " + path + ": " + e.what());
  }
  const auto data = file->bytes();
  const std::string cache_file = cache_dir.empty() ? std::string() : font_cache_file(cache_dir, path);
  FontIdentity identity{data.size(), file->mtime_ns(), 0};
  if (!cache_file.empty()) {
    identity.digest = font_digest(data);
    if (auto cached = read_cached_font(cache_file, identity)) return cached;
  }
  auto program = parse(path, data);
  program->stream = deflate_all(data);
  // Cut short or rewritten while it was read: what came of it is not the font.
  if (file->changed()) throw FontError("the font file " + path + " changed while it was read");
  // A failed store is ignored, and the new program is returned anyway.
  if (!cache_file.empty())
    store_cached_font(cache_file, identity, *program, {program->stream.memory.get(), program->stream.size});
  return program;
}

namespace {

// The font last loaded, for the calls that follow.
struct Loaded {
  std::mutex mutex;
  CacheKey key;
  std::shared_ptr<const FontProgram> program;
};

Loaded& loaded() {
  static Loaded l;
  return l;
}

// A missing, empty or non-regular path throws here, before the lock, leaving the loaded program
// untouched.
CacheKey key_of(const std::string& path) {
  if (path.empty()) throw FontError("the font file is missing (no font path)");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw FontError("cannot open the font file " + path + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw FontError("the font file " + path + " is not a regular file");
  return {path, st.st_size, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

std::shared_ptr<const FontProgram> load_font_program(const std::string& path, const std::string& cache_dir) {
  const CacheKey key = key_of(path);
  Loaded& l = loaded();
  // The lock is held across the build, so concurrent callers wait for one build instead of making
  // two.
  std::lock_guard lock(l.mutex);
  if (l.program && key == l.key) return l.program;
  l.program = build_font_program(path, cache_dir);
  // The key is set only after a successful build; if the build throws, the old program and key
  // stay.
  l.key = key;
  return l.program;
}

void forget_stored_font(const std::string& path, const std::string& cache_dir) {
  Loaded& l = loaded();
  std::lock_guard lock(l.mutex);
  // Copies that callers already hold stay alive, and only the next load rebuilds.
  l.program.reset();
  if (!cache_dir.empty()) ::unlink(font_cache_file(cache_dir, path).c_str());
}

}  // namespace quorvane::pdf
