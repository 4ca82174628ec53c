/*
 * Writes a PDF that uses one font, in two phases. The constructor writes the header and object 1,
 * the Flate-compressed font program, straight to the output, and records how many bytes that took.
 * finish then builds every other object in memory through Objects, which numbers them from 2 and
 * notes where each begins in its own text. It appends that text, a cross-reference table and the
 * trailer. Offsets in the table are those in-memory offsets plus rest_at_, so the constructor must
 * write exactly the promised stream bytes before finish runs.
 */
#include "pdf_document.hpp"

#include <cstring>
#include <stdexcept>
#include <string_view>

#include "deflate.hpp"
#include "quorvane/files/output_file.hpp"
#include "quorvane/text/utf8.hpp"

namespace quorvane::pdf {
namespace {

constexpr const char* kLayerName = "Layer 1";
constexpr const char* kHeader = "%PDF-1.3\n%\xbf\xf7\xa2\xfe\n";
constexpr int kStreamCompression = 6;

// Four hex digits for the low 16 bits of v, high byte first; the casts drop anything above, so
// 0x1D83D gives the digits of 0xD83D.
std::string hex4(unsigned v) {
  std::string s;
  append_hex(s, static_cast<unsigned char>(v >> 8));
  append_hex(s, static_cast<unsigned char>(v));
  return s;
}

// One UTF-16 unit, or a surrogate pair past the Basic Multilingual Plane: U+1F600 gives v =
// 0xF600, high unit 0xD800 + 0x3D = 0xD83D and low unit 0xDC00 + 0x200 = 0xDE00.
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
  std::string s = "/";
  for (const char ch : n) {
    const auto c = static_cast<unsigned char>(ch);
    // Testing c < 0x21 first keeps NUL away from strchr, which would match its set's terminator;
    // "A B" becomes /A#20B.
    if (c < 0x21 || c > 0x7E || std::strchr("#()<>[]{}/%", c) != nullptr) {
      s += '#';
      append_hex(s, c);
    } else {
      s += ch;
    }
  }
  return s;
}

// A text string: printable ASCII as a literal string, anything else as UTF-16BE with its mark.
std::string text_string(std::string_view utf8) {
  bool ascii = true;
  // A byte at or above 0x80 fails whether char is signed or not, so any multi-byte UTF-8 sends the
  // whole string down the UTF-16 path.
  for (const char c : utf8) ascii = ascii && c >= 0x20 && c < 0x7F;
  if (ascii) {
    std::string s = "(";
    for (const char c : utf8) {
      // Escaping keeps the literal's own delimiters balanced: a(b) becomes (a\(b\)).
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
  // Each item is preceded by a space: {"1","2"} yields [ 1 2 ], and an empty list yields [ ].
  for (const std::string& item : items) s += " " + item;
  return s + " ]";
}

// A dictionary, its entries in the order they are added.
class Dict {
 public:
  // Keys go through name(), so callers pass them without the slash; values are inserted verbatim
  // and must already be PDF syntax; a repeated key is written twice.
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
  // Maps each two-byte code, which is a glyph id under the Identity encoding, to its Unicode
  // character, so text copied from a page comes back as characters.
  std::string s =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  auto it = used.begin();
  while (it != used.end()) {
    std::string block;
    std::size_t count = 0;
    // Blocks hold at most 100 entries each: 250 used glyphs give blocks of 100, 100 and 50, and an
    // empty map gives none.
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
  // Each pass collects one run of consecutive ids: used ids 3, 4, 5 and 9 give [ 3 [ a b c ] 9 [ d
  // ] ].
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

// Multiplies in long before dividing, and the division truncates toward zero: at 2048 units per
// em, 1638 gives 799 and -434 gives -211.
int to_1000(const FontProgram& f, int v) { return static_cast<int>(static_cast<long>(v) * 1000 / f.units_per_em); }

// Numbered objects, made in memory in the order given, and where each begins.
class Objects {
 public:
  explicit Objects(int first_id) : first_id_(first_id) {}

  // Numbers an object that is written later (or referred to before it is written).
  int reserve() {
    // The slot stays kNotWritten until begin fills it; finish refuses to build the table while any
    // slot still holds it.
    offsets_.push_back(kNotWritten);
    // Ids follow slot order: with first_id 2, the third call answers 4.
    return first_id_ + static_cast<int>(offsets_.size()) - 1;
  }

  void object(int id, std::string_view body) {
    begin(id);
    text_ += body;
    text_ += "\nendobj\n";
  }
  // A stream: `dict` without its /Length, which this adds.
  void stream(int id, Dict dict, std::string_view data) {
    begin(id);
    text_ += stream_head(dict, data.size());
    text_ += data;
    text_ += kStreamEnd;
  }

  // Takes the Dict by value, so adding /Length never changes the caller's; the constructor uses it
  // alone for object 1, whose data goes out separately.
  static std::string stream_head(Dict dict, std::size_t size) {
    return dict.add("Length", integer(static_cast<long long>(size))).str() + "\nstream\n";
  }
  static constexpr std::string_view kStreamEnd = "\nendstream\nendobj\n";
  static constexpr std::size_t kNotWritten = static_cast<std::size_t>(-1);

  const std::string& text() const { return text_; }
  // Where each object begins in text(), by object number - first id.
  const std::vector<std::size_t>& offsets() const { return offsets_; }

 private:
  void begin(int id) {
    // at() throws std::out_of_range for an id never reserved. Offsets are stored by id, so objects
    // may be written in any order.
    offsets_.at(static_cast<std::size_t>(id - first_id_)) = text_.size();
    text_ += std::to_string(id) + " 0 obj\n";
  }

  std::string text_;
  int first_id_;
  std::vector<std::size_t> offsets_;
};

// The font program is the file's first object.
constexpr int kFontFileObject = 1;

// Into a file being replaced a stored stream goes as it is checked; a pipe or device keeps what
// it is given, so it gets a stored stream only once the whole of it has passed.
void write_font_stream(files::OutputFile& out, const FontStream& stream) {
  // When the output is not written in place, or the stream is not file-backed, pieces go straight
  // out as copy_stream hands them over.
  if (!out.in_place() || !stream.file)
    return copy_stream(stream, [&](std::span<const std::uint8_t> piece) { out.write(piece); });
  // The whole stream is gathered first, so if copy_stream throws partway, none of it has reached
  // the output.
  std::vector<std::uint8_t> held;
  held.reserve(stream.size);
  copy_stream(stream, [&](std::span<const std::uint8_t> piece) { held.insert(held.end(), piece.begin(), piece.end()); });
  out.write(held);
}

// The Type0 font with its descendant, descriptor and text map, for the glyphs drawn.
int write_font(Objects& w, const Deflater& deflate, const FontProgram& font, int file, const GlyphFont& glyphs) {
  const std::string base = name(font.postscript_name);
  // All four ids are reserved before anything is written, so each object can refer to those
  // written after it.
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
  // Glyphs missing from /W take width 1000; with /Identity here and Identity-H below, each
  // two-byte code in the content is used directly as a glyph id, the form encode_text writes.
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

int write_image(Objects& w, const Deflater& deflate, const DecodedImage& img) {
  // Indexed by component count: 1 gray, 3 RGB, 4 CMYK.
  static const char* const kSpaces[] = {"", "/DeviceGray", "", "/DeviceRGB", "/DeviceCMYK"};
  const int image = w.reserve();
  Dict d = image_dict(img.width, img.height, kSpaces[img.components]);
  // Adobe CMYK JPEGs store inverted values; this Decode array maps each of the four components
  // from 1 down to 0.
  if (img.inverted_cmyk) d.add("Decode", "[ 1 0 1 0 1 0 1 0 ]");
  if (!img.alpha.empty()) {
    // The mask takes the id after the image's and is written first, so its reference exists when
    // the image dictionary is completed.
    const int mask = w.reserve();
    w.stream(mask, image_dict(img.width, img.height, "/DeviceGray").add("Filter", "/FlateDecode"),
             deflate(img.alpha));
    d.add("SMask", ref(mask));
  }
  // JPEG bytes are embedded unchanged under DCTDecode; raw samples are Flate-compressed.
  if (img.encoding == DecodedImage::Encoding::Jpeg)
    w.stream(image, d.add("Filter", "/DCTDecode"), img.data);
  else
    w.stream(image, d.add("Filter", "/FlateDecode"), deflate(img.data));
  return image;
}

}  // namespace

// Object 1 is opened with /Length set to the stored stream's size and /Length1 to the font's size,
// then the stored bytes follow without going through Objects.
PdfWriter::PdfWriter(const std::string& filename, const FontProgram& font) : out_(filename), font_(font) {
  const std::string head =
      kHeader + std::to_string(kFontFileObject) + " 0 obj\n" +
      Objects::stream_head(
          Dict().add("Filter", "/FlateDecode").add("Length1", integer(static_cast<long long>(font.file_size))),
          font.stream.size);
  out_.write(head);
  write_font_stream(out_, font.stream);
  out_.write(Objects::kStreamEnd);
  // The font program's megabytes on their way to the disk in one piece while the rest is made:
  // the flush that ends the file has less left to do, and the file gets its blocks in one piece
  // too, which a later replacement frees at one go.
  out_.start_writeback();
  // Header, object 1's head, its stream and its closing text; every later offset is measured from
  // here, so it holds only if exactly font.stream.size bytes were written.
  rest_at_ = head.size() + font.stream.size + Objects::kStreamEnd.size();
}

PdfWriter::~PdfWriter() = default;

std::filesystem::path PdfWriter::finish(const DocumentParts& parts) {
  // Numbering starts at 2 because object 1 is the font program already written.
  Objects w(kFontFileObject + 1);
  const Deflater deflate(kStreamCompression);
  const int font_dict = write_font(w, deflate, font_, kFontFileObject, *parts.glyphs);
  // 0 means no image; no Objects id can be 0.
  const int image = parts.photo ? write_image(w, deflate, *parts.photo) : 0;

  const int pages = w.reserve();
  std::vector<std::string> kids, ocgs;
  // Each page gets its own optional content group, all with the same name, and its content is
  // wrapped in marked content tied to that group through the page's OC0 property; only page 1
  // lists the photo.
  for (std::size_t i = 0; i < parts.layers.size(); ++i) {
    const int ocg = w.reserve();
    w.object(ocg, Dict().add("Type", "/OCG").add("Name", text_string(kLayerName)).str());
    ocgs.push_back(ref(ocg));

    Dict resources;
    resources.add("Font", Dict().add(parts.font_resource, ref(font_dict)).str());
    resources.add("Properties", Dict().add("OC0", ref(ocg)).str());
    if (i == 0 && image != 0) resources.add("XObject", Dict().add(parts.photo_resource, ref(image)).str());

    const int content = w.reserve();
    w.stream(content, Dict().add("Filter", "/FlateDecode"),
             deflate("/OC /OC0 BDC\n" + parts.layers[i].content() + "EMC\n"));
    const int page = w.reserve();
    // The MediaBox is A4 in points, 210 by 297 mm at 72 points per inch.
    w.object(page, Dict()
                       .add("Type", "/Page")
                       .add("Parent", ref(pages))
                       .add("MediaBox", array({"0", "0", format_real(595.2756F), format_real(841.8898F)}))
                       .add("Resources", resources.str())
                       .add("Contents", ref(content))
                       .str());
    kids.push_back(ref(page));
  }
  // Reserved before the loop so each page can name it as /Parent, written after once every kid is
  // known; with no layers it has Count 0 and empty Kids.
  w.object(pages, Dict()
                      .add("Type", "/Pages")
                      .add("Kids", array(kids))
                      .add("Count", integer(static_cast<long long>(kids.size())))
                      .str());

  const int catalog = w.reserve();
  const Dict oc_properties = Dict().add("OCGs", array(ocgs)).add("D", Dict().add("Order", array(ocgs)).str());
  w.object(catalog,
           Dict().add("Type", "/Catalog").add("Pages", ref(pages)).add("OCProperties", oc_properties.str()).str());
  const int info = w.reserve();
  w.object(info, Dict().add("Title", text_string(parts.title)).str());

  out_.write(w.text());

  // Entries cover object 0 (the free-list head), object 1 and each reserved id, hence size + 2;
  // every entry is exactly 20 bytes, as the format requires.
  std::string xref = "xref\n0 " + std::to_string(w.offsets().size() + 2) + "\n0000000000 65535 f \n";
  char entry[32];
  const auto add_entry = [&](std::size_t offset) {
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    xref += entry;
  };
  // Object 1 starts right after the header, which holds no NUL, so strlen measures all of it.
  add_entry(std::strlen(kHeader));
  for (const std::size_t offset : w.offsets()) {
    if (offset == Objects::kNotWritten) throw std::logic_error("a numbered object was never written");
    add_entry(rest_at_ + offset);
  }
  const Dict trailer = Dict()
                           .add("Size", integer(static_cast<long long>(w.offsets().size() + 2)))
                           .add("Root", ref(catalog))
                           .add("Info", ref(info));
  // The xref starts where the generated objects end, so rest_at_ plus their length is the
  // startxref value.
  out_.write(xref + "trailer\n" + trailer.str() + "\nstartxref\n" + std::to_string(rest_at_ + w.text().size()) +
            "\n%%EOF\n");
  return out_.commit();
}


}  // namespace quorvane::pdf
