#include "quorvane/pdf/pdf_document.hpp"

#include <fcntl.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "quorvane/pdf/file_output.hpp"
#include "quorvane/text/utf8.hpp"

namespace quorvane::pdf {
namespace {

constexpr const char* kLayerName = "Layer 1";
constexpr int kStreamCompression = 6;

// One compressor for all the small streams of a form: its state, some 256 KB, is set up once.
class Deflater {
 public:
  Deflater() {
    if (deflateInit(&z_, kStreamCompression) != Z_OK) throw std::runtime_error("cannot compress a stream");
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  std::string operator()(std::string_view data) {
    if (deflateReset(&z_) != Z_OK) throw std::runtime_error("cannot compress a stream");
    std::string out;
    out.resize(deflateBound(&z_, static_cast<uLong>(data.size())));
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z_.avail_in = static_cast<uInt>(data.size());
    z_.next_out = reinterpret_cast<Bytef*>(out.data());
    z_.avail_out = static_cast<uInt>(out.size());
    if (::deflate(&z_, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("cannot compress a stream");
    out.resize(z_.total_out);
    return out;
  }

 private:
  z_stream z_{};
};

std::string hex4(unsigned v) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i) {
    s[static_cast<std::size_t>(i)] = kHex[v & 0xF];
    v >>= 4;
  }
  return s;
}

std::string utf16_hex(char32_t cp) {
  if (cp < 0x10000) return hex4(static_cast<unsigned>(cp));
  const char32_t v = cp - 0x10000;
  return hex4(0xD800 + static_cast<unsigned>(v >> 10)) + hex4(0xDC00 + static_cast<unsigned>(v & 0x3FF));
}

// --- PDF object syntax -------------------------------------------------------------------------

std::string integer(long long v) { return std::to_string(v); }

std::string ref(int id) { return std::to_string(id) + " 0 R"; }

// A name object; bytes outside the printable range and the delimiters are written as #xx.
std::string name(std::string_view n) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string s = "/";
  for (const char ch : n) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x21 || c > 0x7E || std::strchr("#()<>[]{}/%", c) != nullptr) {
      s += '#';
      s += kHex[c >> 4];
      s += kHex[c & 0xF];
    } else {
      s += ch;
    }
  }
  return s;
}

// A text string: printable ASCII as a literal string, anything else as UTF-16BE with its mark.
std::string text_string(std::string_view utf8) {
  bool ascii = true;
  for (const char c : utf8) ascii = ascii && c >= 0x20 && c < 0x7F;
  if (ascii) {
    std::string s = "(";
    for (const char c : utf8) {
      if (c == '(' || c == ')' || c == '\\') s += '\\';
      s += c;
    }
    return s + ")";
  }
  std::string s = "<FEFF";
  for (const char32_t cp : text::utf8_decode(utf8)) s += utf16_hex(cp);
  return s + ">";
}

std::string array(const std::vector<std::string>& items) {
  std::string s = "[";
  for (const std::string& item : items) s += " " + item;
  return s + " ]";
}

// A dictionary, its entries in the order they are added.
class Dict {
 public:
  Dict& add(std::string_view key, std::string_view value) {
    text_ += name(key);
    text_ += ' ';
    text_ += value;
    text_ += ' ';
    return *this;
  }
  std::string str() const { return "<< " + text_ + ">>"; }

 private:
  std::string text_;
};

// --- The document's objects --------------------------------------------------------------------

std::string to_unicode_cmap(const std::map<std::uint16_t, char32_t>& used) {
  std::string s =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  auto it = used.begin();
  while (it != used.end()) {
    std::string block;
    std::size_t count = 0;
    for (; it != used.end() && count < 100; ++it, ++count)
      block += "<" + hex4(it->first) + "> <" + utf16_hex(it->second) + ">\n";
    s += std::to_string(count) + " beginbfchar\n" + block + "endbfchar\n";
  }
  s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return s;
}

// /W entries: runs of consecutive glyph ids share one array.
std::string widths(const FontProgram& font, const std::map<std::uint16_t, char32_t>& used) {
  std::vector<std::string> w;
  auto it = used.begin();
  while (it != used.end()) {
    const std::uint16_t first = it->first;
    std::vector<std::string> run;
    std::uint16_t expect = first;
    for (; it != used.end() && it->first == expect; ++it, ++expect) run.push_back(integer(font.width_1000(it->first)));
    w.push_back(integer(first));
    w.push_back(array(run));
  }
  return array(w);
}

int to_1000(const FontProgram& f, int v) { return static_cast<int>(static_cast<long>(v) * 1000 / f.units_per_em); }

// Writes numbered objects in the order given and, at the end, the cross-reference table that
// finds them: into the file, or into memory for a part that the file takes whole later. Streams
// are written from where they lie: the 8.5 MB font program goes from the cache file straight
// into the form.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::FILE* out) : out_(out) { text("%PDF-1.3\n%\xbf\xf7\xa2\xfe\n"); }
  // Objects numbered from `first_id` on, kept in memory.
  explicit ObjectWriter(int first_id) : first_id_(first_id) {}

  // Numbers an object that is written later (or referred to before it is written).
  int reserve() {
    offsets_.push_back(kNotWritten);
    return first_id_ + static_cast<int>(offsets_.size()) - 1;
  }

  void object(int id, std::string_view body) {
    begin(id);
    text(body);
    text("\nendobj\n");
  }
  // A stream: `dict` without its /Length, which this adds.
  void stream(int id, Dict dict, std::string_view data) {
    begin(id);
    text(dict.add("Length", integer(static_cast<long long>(data.size()))).str());
    text("\nstream\n");
    text(data);
    text("\nendstream\nendobj\n");
  }
  void stream(int id, Dict dict, const StreamBytes& data) {
    if (!out_) throw std::logic_error("stored streams go into the file only");
    begin(id);
    text(dict.add("Length", integer(static_cast<long long>(data.size()))).str());
    text("\nstream\n");
    data.write_to(out_);
    offset_ += data.size();
    text("\nendstream\nendobj\n");
  }

  // Starts writing what is written so far to the disk, without waiting for it: the flush that
  // ends the file then has less left to do. In one piece, so the file gets its blocks in one
  // piece too, which a later replacement frees at one go. Nothing for pipes and devices.
  void start_writeback() {
    if (std::fflush(out_) != 0) throw FileError(std::string("Error: ") + std::strerror(errno != 0 ? errno : EIO));
    ::sync_file_range(::fileno(out_), 0, 0, SYNC_FILE_RANGE_WRITE);
  }

  // Takes the objects of `part`, numbered on from these, as they stand.
  void append(const ObjectWriter& part) {
    if (part.first_id_ != first_id_ + static_cast<int>(offsets_.size()))
      throw std::logic_error("the objects' numbers do not follow on");
    const std::size_t base = offset_;
    text(part.memory_);
    for (const std::size_t offset : part.offsets_) offsets_.push_back(offset == kNotWritten ? offset : base + offset);
  }

  void finish(int root, int info) {
    const std::size_t xref = offset_;
    text("xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n");
    char entry[32];
    for (const std::size_t offset : offsets_) {
      if (offset == kNotWritten) throw std::logic_error("a numbered object was never written");
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
      text(entry);
    }
    const Dict trailer = Dict()
                             .add("Size", integer(static_cast<long long>(offsets_.size() + 1)))
                             .add("Root", ref(root))
                             .add("Info", ref(info));
    text("trailer\n" + trailer.str() + "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
  }

 private:
  static constexpr std::size_t kNotWritten = static_cast<std::size_t>(-1);

  void begin(int id) {
    offsets_.at(static_cast<std::size_t>(id - first_id_)) = offset_;
    text(std::to_string(id) + " 0 obj\n");
  }
  void text(std::string_view s) {
    if (!out_)
      memory_ += s;
    else if (!s.empty() && std::fwrite(s.data(), 1, s.size(), out_) != s.size())
      throw FileError(std::string("Error: ") + std::strerror(errno != 0 ? errno : EIO));
    offset_ += s.size();
  }

  std::FILE* out_ = nullptr;
  std::string memory_;  // without `out_`
  int first_id_ = 1;
  std::size_t offset_ = 0;
  std::vector<std::size_t> offsets_;  // by object number - first_id_
};

// The font program is the file's first object.
constexpr int kFontFileObject = 1;

// The whole font program.
int write_font_file(ObjectWriter& w, const FontProgram& font) {
  const int file = w.reserve();
  w.stream(file,
           Dict().add("Filter", "/FlateDecode").add("Length1", integer(static_cast<long long>(font.file_size))),
           font.stream);
  return file;
}

// The Type0 font with its descendant, descriptor and text map, for the glyphs drawn.
int write_font(ObjectWriter& w, Deflater& deflate, const FontProgram& font, int file, const GlyphFont& glyphs) {
  const std::string base = name(font.postscript_name);
  const int descriptor = w.reserve(), cid = w.reserve(), to_unicode = w.reserve(), type0 = w.reserve();
  std::vector<std::string> bbox;
  for (const int v : font.bbox) bbox.push_back(integer(to_1000(font, v)));
  w.object(descriptor, Dict()
                           .add("Type", "/FontDescriptor")
                           .add("FontName", base)
                           .add("Flags", "6")  // serif, symbolic (glyphs addressed by id)
                           .add("FontBBox", array(bbox))
                           .add("ItalicAngle", format_real(font.italic_angle))
                           .add("Ascent", integer(to_1000(font, font.ascent)))
                           .add("Descent", integer(to_1000(font, font.descent)))
                           .add("CapHeight", integer(to_1000(font, font.cap_height)))
                           .add("StemV", "80")
                           .add("FontFile2", ref(file))
                           .str());
  const Dict system_info = Dict().add("Registry", "(Adobe)").add("Ordering", "(Identity)").add("Supplement", "0");
  w.object(cid, Dict()
                    .add("Type", "/Font")
                    .add("Subtype", "/CIDFontType2")
                    .add("BaseFont", base)
                    .add("CIDSystemInfo", system_info.str())
                    .add("FontDescriptor", ref(descriptor))
                    .add("DW", "1000")
                    .add("W", widths(font, glyphs.used_glyphs()))
                    .add("CIDToGIDMap", "/Identity")
                    .str());
  w.stream(to_unicode, Dict().add("Filter", "/FlateDecode"), deflate(to_unicode_cmap(glyphs.used_glyphs())));
  w.object(type0, Dict()
                      .add("Type", "/Font")
                      .add("Subtype", "/Type0")
                      .add("BaseFont", base)
                      .add("Encoding", "/Identity-H")
                      .add("DescendantFonts", array({ref(cid)}))
                      .add("ToUnicode", ref(to_unicode))
                      .str());
  return type0;
}

Dict image_dict(int width, int height, const char* space) {
  return Dict()
      .add("Type", "/XObject")
      .add("Subtype", "/Image")
      .add("Width", integer(width))
      .add("Height", integer(height))
      .add("ColorSpace", space)
      .add("BitsPerComponent", "8");
}

int write_image(ObjectWriter& w, Deflater& deflate, const DecodedImage& img) {
  static const char* const kSpaces[] = {"", "/DeviceGray", "", "/DeviceRGB", "/DeviceCMYK"};
  const int image = w.reserve();
  Dict d = image_dict(img.width, img.height, kSpaces[img.components]);
  if (img.inverted_cmyk) d.add("Decode", "[ 1 0 1 0 1 0 1 0 ]");
  if (!img.alpha.empty()) {
    const int mask = w.reserve();
    w.stream(mask, image_dict(img.width, img.height, "/DeviceGray").add("Filter", "/FlateDecode"),
             deflate(img.alpha));
    d.add("SMask", ref(mask));
  }
  if (img.encoding == DecodedImage::Encoding::Jpeg)
    w.stream(image, d.add("Filter", "/DCTDecode"), img.data);
  else
    w.stream(image, d.add("Filter", "/FlateDecode"), deflate(img.data));
  return image;
}

}  // namespace

struct PdfObjects::Made {
  explicit Made(int first_id) : w(first_id) {}
  ObjectWriter w;
  int catalog = 0, info = 0;
};

PdfObjects::PdfObjects(const DocumentParts& parts, const FontProgram& program)
    : made_(std::make_unique<Made>(kFontFileObject + 1)) {
  ObjectWriter& w = made_->w;
  Deflater deflate;
  const int font = write_font(w, deflate, program, kFontFileObject, *parts.glyphs);
  const int image = parts.photo ? write_image(w, deflate, *parts.photo) : 0;

  const int pages = w.reserve();
  std::vector<std::string> kids, ocgs;
  for (std::size_t i = 0; i < parts.layers.size(); ++i) {
    const int ocg = w.reserve();
    w.object(ocg, Dict().add("Type", "/OCG").add("Name", text_string(kLayerName)).str());
    ocgs.push_back(ref(ocg));

    Dict resources;
    resources.add("Font", Dict().add(parts.font_resource, ref(font)).str());
    resources.add("Properties", Dict().add("OC0", ref(ocg)).str());
    if (i == 0 && image != 0) resources.add("XObject", Dict().add(parts.photo_resource, ref(image)).str());

    const int content = w.reserve();
    w.stream(content, Dict().add("Filter", "/FlateDecode"),
             deflate("/OC /OC0 BDC\n" + parts.layers[i].content() + "EMC\n"));
    const int page = w.reserve();
    w.object(page, Dict()
                       .add("Type", "/Page")
                       .add("Parent", ref(pages))
                       .add("MediaBox", array({"0", "0", format_real(595.2756F), format_real(841.8898F)}))
                       .add("Resources", resources.str())
                       .add("Contents", ref(content))
                       .str());
    kids.push_back(ref(page));
  }
  w.object(pages, Dict()
                      .add("Type", "/Pages")
                      .add("Kids", array(kids))
                      .add("Count", integer(static_cast<long long>(kids.size())))
                      .str());

  made_->catalog = w.reserve();
  const Dict oc_properties = Dict().add("OCGs", array(ocgs)).add("D", Dict().add("Order", array(ocgs)).str());
  w.object(made_->catalog,
           Dict().add("Type", "/Catalog").add("Pages", ref(pages)).add("OCProperties", oc_properties.str()).str());
  made_->info = w.reserve();
  w.object(made_->info, Dict().add("Title", text_string(parts.title)).str());
}

PdfObjects::~PdfObjects() = default;

struct PdfWriter::State {
  explicit State(std::FILE* out) : w(out) {}
  ObjectWriter w;
};

PdfWriter::PdfWriter(std::FILE* out, const FontProgram& font) : state_(std::make_unique<State>(out)) {
  if (write_font_file(state_->w, font) != kFontFileObject) throw std::logic_error("the font program comes first");
  state_->w.start_writeback();
}

PdfWriter::~PdfWriter() = default;

void PdfWriter::finish(const PdfObjects& rest) {
  state_->w.append(rest.made_->w);
  state_->w.finish(rest.made_->catalog, rest.made_->info);
}

}  // namespace quorvane::pdf
