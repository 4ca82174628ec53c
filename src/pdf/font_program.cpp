#include "quorvane/pdf/font_program.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <qpdf/Buffer.hh>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "quorvane/files/input_file.hpp"

namespace quorvane::pdf {
namespace {

// Compression level of the font stream: done once per process, so favour size only mildly.
constexpr int kFontCompressionLevel = 6;

struct CacheKey {
  std::string path;
  off_t size = -1;
  std::int64_t mtime_ns = 0;
  bool operator==(const CacheKey&) const = default;
};

// The font is some 15 MB; a file many times that is no font of ours.
constexpr std::size_t kFontFileLimit = 256u << 20;

std::string read_file(const std::string& path) {
  try {
    return files::read_regular_file(path, kFontFileLimit);
  } catch (const files::ReadError& e) {
    throw FontError("cannot read the font file " + path + ": " + e.what());
  }
}

// Raw deflate of one slice, primed with the 32 KiB before it so the ratio stays that of one stream.
// Every slice but the last ends on a byte boundary without the final-block bit (Z_SYNC_FLUSH), so
// the slices concatenate into a single deflate stream.
bool deflate_slice(const unsigned char* base, std::size_t begin, std::size_t end, bool last, std::string& out) {
  z_stream z{};
  if (deflateInit2(&z, kFontCompressionLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  const std::size_t dict = begin < 32768 ? begin : 32768;
  if (dict != 0 && deflateSetDictionary(&z, base + begin - dict, static_cast<uInt>(dict)) != Z_OK) {
    deflateEnd(&z);
    return false;
  }
  out.resize(deflateBound(&z, static_cast<uLong>(end - begin)) + 16);
  z.next_in = const_cast<unsigned char*>(base + begin);
  z.avail_in = static_cast<uInt>(end - begin);
  z.next_out = reinterpret_cast<unsigned char*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool ok = last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return ok;
}

// The whole file as one zlib stream, its slices compressed on a few threads: the font is
// compressed once per process, but that once is while the candidate waits.
std::shared_ptr<Buffer> deflate_all(const std::string& data) {
  constexpr std::size_t kSlice = 1 << 20;
  const auto* base = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t slices = data.empty() ? 1 : (data.size() + kSlice - 1) / kSlice;
  std::vector<std::string> parts(slices);
  std::vector<char> ok(slices, 0);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < slices;) {
      const std::size_t begin = i * kSlice;
      const std::size_t end = std::min(data.size(), begin + kSlice);
      ok[i] = deflate_slice(base, begin, end, i + 1 == slices, parts[i]) ? 1 : 0;
    }
  };
  const unsigned hw = std::thread::hardware_concurrency();
  const std::size_t threads = std::min<std::size_t>({slices, hw == 0 ? 1 : hw, 4});
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  for (const char k : ok)
    if (!k) throw FontError("cannot compress the font file");

  std::size_t total = 2 + 4;
  for (const auto& p : parts) total += p.size();
  auto out = std::make_shared<Buffer>(total);
  unsigned char* w = out->getBuffer();
  *w++ = 0x78;  // zlib header: deflate, 32 KiB window
  *w++ = 0x9C;
  for (const auto& p : parts) {
    std::memcpy(w, p.data(), p.size());
    w += p.size();
  }
  const uLong sum = adler32_z(adler32(0L, Z_NULL, 0), base, data.size());
  *w++ = static_cast<unsigned char>(sum >> 24);
  *w++ = static_cast<unsigned char>(sum >> 16);
  *w++ = static_cast<unsigned char>(sum >> 8);
  *w++ = static_cast<unsigned char>(sum);
  return out;
}

struct FaceHolder {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  ~FaceHolder() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

std::shared_ptr<FontProgram> parse(const std::string& path, const std::string& data) {
  FaceHolder h;
  if (FT_Init_FreeType(&h.lib) != 0) throw FontError("cannot start the font engine");
  if (FT_New_Memory_Face(h.lib, reinterpret_cast<const FT_Byte*>(data.data()), static_cast<FT_Long>(data.size()),
                         0, &h.face) != 0)
    throw FontError("the font file " + path + " is not a usable TrueType font");
  FT_Face face = h.face;
  FT_ULong glyf_len = 0;
  if (!FT_IS_SFNT(face) || FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &glyf_len) != 0 || glyf_len == 0)
    throw FontError("the font file " + path + " has no TrueType outlines");
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
    throw FontError("the font file " + path + " has no Unicode character map");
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
  p->cap_height = face->ascender;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->version >= 2 && os2->sCapHeight > 0)
    p->cap_height = os2->sCapHeight;
  if (const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST)))
    p->italic_angle = static_cast<float>(post->italicAngle) / 65536.0F;

  FT_UInt gid = 0;
  FT_ULong cp = FT_Get_First_Char(face, &gid);
  while (gid != 0) {
    p->cmap.emplace(static_cast<char32_t>(cp), static_cast<std::uint16_t>(gid));
    cp = FT_Get_Next_Char(face, cp, &gid);
  }

  const auto n = static_cast<FT_UInt>(face->num_glyphs);
  std::vector<FT_Fixed> adv(n);
  if (FT_Get_Advances(face, 0, n, FT_LOAD_NO_SCALE, adv.data()) != 0)
    throw FontError("cannot read the glyph widths of " + path);
  p->advances.reserve(n);
  for (const FT_Fixed a : adv) p->advances.push_back(static_cast<std::uint16_t>(a < 0 ? 0 : (a > 65535 ? 65535 : a)));
  p->file_size = data.size();
  return p;
}

}  // namespace

int FontProgram::width_1000(std::uint16_t gid) const {
  if (gid >= advances.size()) return 0;
  return static_cast<int>((static_cast<long>(advances[gid]) * 1000 + units_per_em / 2) / units_per_em);
}

std::shared_ptr<const FontProgram> load_font_program(const std::string& path) {
  static std::mutex mutex;
  static CacheKey cached_key;
  static std::shared_ptr<const FontProgram> cached;

  if (path.empty()) throw FontError("the font file is missing (no font path)");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    throw FontError("cannot open the font file " + path + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw FontError("the font file " + path + " is not a regular file");
  const CacheKey key{path, st.st_size,
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};

  std::lock_guard lock(mutex);
  if (cached && key == cached_key) return cached;
  const std::string data = read_file(path);
  auto program = parse(path, data);
  program->compressed = deflate_all(data);
  cached = program;
  cached_key = key;
  return cached;
}

}  // namespace quorvane::pdf
