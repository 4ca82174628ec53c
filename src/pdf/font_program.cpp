#include "quorvane/pdf/font_program.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <qpdf/Buffer.hh>
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>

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

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FontError("cannot open the font file " + path + ": " + std::strerror(errno));
  in.seekg(0, std::ios::end);
  const auto size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size < 0) throw FontError("cannot read the font file " + path);
  std::string data(static_cast<std::size_t>(size), '\0');
  if (!in.read(data.data(), size)) throw FontError("cannot read the font file " + path);
  return data;
}

std::shared_ptr<Buffer> deflate_all(const std::string& data) {
  uLongf bound = compressBound(static_cast<uLong>(data.size()));
  auto out = std::make_shared<Buffer>(bound);
  if (compress2(out->getBuffer(), &bound, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), kFontCompressionLevel) != Z_OK)
    throw FontError("cannot compress the font file");
  auto sized = std::make_shared<Buffer>(bound);
  std::memcpy(sized->getBuffer(), out->getBuffer(), bound);
  return sized;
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
