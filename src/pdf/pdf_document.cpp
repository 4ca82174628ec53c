#include "quorvane/pdf/pdf_document.hpp"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "quorvane/pdf/file_output.hpp"

namespace quorvane::pdf {
namespace {

using OH = QPDFObjectHandle;

constexpr const char* kLayerName = "Layer 1";
constexpr int kStreamCompression = 6;

std::shared_ptr<Buffer> deflate(const std::string& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<unsigned char> tmp(size);
  if (compress2(tmp.data(), &size, reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                kStreamCompression) != Z_OK)
    throw std::runtime_error("cannot compress a stream");
  auto b = std::make_shared<Buffer>(size);
  std::memcpy(b->getBuffer(), tmp.data(), size);
  return b;
}

OH flate_stream(QPDF& pdf, const std::string& data) {
  OH s = pdf.newStream();
  s.replaceStreamData(deflate(data), OH::newName("/FlateDecode"), OH::newNull());
  return s;
}

OH real(float v) { return OH::newReal(format_real(v)); }

OH integer(long long v) { return OH::newInteger(v); }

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
OH widths(const FontProgram& font, const std::map<std::uint16_t, char32_t>& used) {
  OH w = OH::newArray();
  auto it = used.begin();
  while (it != used.end()) {
    const std::uint16_t first = it->first;
    OH run = OH::newArray();
    std::uint16_t expect = first;
    for (; it != used.end() && it->first == expect; ++it, ++expect) run.appendItem(integer(font.width_1000(it->first)));
    w.appendItem(integer(first));
    w.appendItem(run);
  }
  return w;
}

int to_1000(const FontProgram& f, int v) { return static_cast<int>(static_cast<long>(v) * 1000 / f.units_per_em); }

// The font program's bytes, for anyone who asks the object model for them; the document writer
// below takes them straight from the font instead.
class FontStreamData : public OH::StreamDataProvider {
 public:
  explicit FontStreamData(std::shared_ptr<const FontProgram> font) : font_(std::move(font)) {}
  void provideStreamData(QPDFObjGen const&, Pipeline* pipeline) override {
    font_->stream.read([pipeline](const std::uint8_t* piece, std::size_t size) { pipeline->write(piece, size); });
    pipeline->finish();
  }

 private:
  std::shared_ptr<const FontProgram> font_;
};

OH font_object(QPDF& pdf, const std::shared_ptr<const FontProgram>& program, const GlyphFont& glyphs,
               QPDFObjGen& font_file) {
  const FontProgram& font = *program;
  const std::string base = "/" + font.postscript_name;

  OH file = pdf.newStream();
  file.replaceStreamData(std::make_shared<FontStreamData>(program), OH::newName("/FlateDecode"), OH::newNull());
  font_file = file.getObjGen();
  file.getDict().replaceKey("/Length1", integer(static_cast<long long>(font.file_size)));

  OH bbox = OH::newArray();
  for (const int v : font.bbox) bbox.appendItem(integer(to_1000(font, v)));
  OH descriptor = OH::newDictionary();
  descriptor.replaceKey("/Type", OH::newName("/FontDescriptor"));
  descriptor.replaceKey("/FontName", OH::newName(base));
  descriptor.replaceKey("/Flags", integer(6));  // serif, symbolic (glyphs addressed by id)
  descriptor.replaceKey("/FontBBox", bbox);
  descriptor.replaceKey("/ItalicAngle", real(font.italic_angle));
  descriptor.replaceKey("/Ascent", integer(to_1000(font, font.ascent)));
  descriptor.replaceKey("/Descent", integer(to_1000(font, font.descent)));
  descriptor.replaceKey("/CapHeight", integer(to_1000(font, font.cap_height)));
  descriptor.replaceKey("/StemV", integer(80));
  descriptor.replaceKey("/FontFile2", file);

  OH system_info = OH::newDictionary();
  system_info.replaceKey("/Registry", OH::newString("Adobe"));
  system_info.replaceKey("/Ordering", OH::newString("Identity"));
  system_info.replaceKey("/Supplement", integer(0));

  OH cid = OH::newDictionary();
  cid.replaceKey("/Type", OH::newName("/Font"));
  cid.replaceKey("/Subtype", OH::newName("/CIDFontType2"));
  cid.replaceKey("/BaseFont", OH::newName(base));
  cid.replaceKey("/CIDSystemInfo", system_info);
  cid.replaceKey("/FontDescriptor", pdf.makeIndirectObject(descriptor));
  cid.replaceKey("/DW", integer(1000));
  cid.replaceKey("/W", widths(font, glyphs.used_glyphs()));
  cid.replaceKey("/CIDToGIDMap", OH::newName("/Identity"));

  OH type0 = OH::newDictionary();
  type0.replaceKey("/Type", OH::newName("/Font"));
  type0.replaceKey("/Subtype", OH::newName("/Type0"));
  type0.replaceKey("/BaseFont", OH::newName(base));
  type0.replaceKey("/Encoding", OH::newName("/Identity-H"));
  type0.replaceKey("/DescendantFonts", OH::newArray({pdf.makeIndirectObject(cid)}));
  type0.replaceKey("/ToUnicode", flate_stream(pdf, to_unicode_cmap(glyphs.used_glyphs())));
  return pdf.makeIndirectObject(type0);
}

OH image_object(QPDF& pdf, const DecodedImage& img) {
  static const char* const kSpaces[] = {"", "/DeviceGray", "", "/DeviceRGB", "/DeviceCMYK"};
  OH s = pdf.newStream();
  OH filter = OH::newName(img.encoding == DecodedImage::Encoding::Jpeg ? "/DCTDecode" : "/FlateDecode");
  if (img.encoding == DecodedImage::Encoding::Jpeg) {
    auto b = std::make_shared<Buffer>(img.data.size());
    std::memcpy(b->getBuffer(), img.data.data(), img.data.size());
    s.replaceStreamData(b, filter, OH::newNull());
  } else {
    s.replaceStreamData(deflate(img.data), filter, OH::newNull());
  }
  OH d = s.getDict();
  d.replaceKey("/Type", OH::newName("/XObject"));
  d.replaceKey("/Subtype", OH::newName("/Image"));
  d.replaceKey("/Width", integer(img.width));
  d.replaceKey("/Height", integer(img.height));
  d.replaceKey("/ColorSpace", OH::newName(kSpaces[img.components]));
  d.replaceKey("/BitsPerComponent", integer(8));
  if (img.inverted_cmyk) d.replaceKey("/Decode", OH::parse("[1 0 1 0 1 0 1 0]"));
  if (!img.alpha.empty()) {
    OH mask = flate_stream(pdf, img.alpha);
    OH md = mask.getDict();
    md.replaceKey("/Type", OH::newName("/XObject"));
    md.replaceKey("/Subtype", OH::newName("/Image"));
    md.replaceKey("/Width", integer(img.width));
    md.replaceKey("/Height", integer(img.height));
    md.replaceKey("/ColorSpace", OH::newName("/DeviceGray"));
    md.replaceKey("/BitsPerComponent", integer(8));
    d.replaceKey("/SMask", mask);
  }
  return s;
}

// Counts what it writes, for the cross-reference table.
class CountingWriter {
 public:
  explicit CountingWriter(std::FILE* out) : out_(out) {}
  void bytes(const void* data, std::size_t n) {
    if (n != 0 && std::fwrite(data, 1, n, out_) != n)
      throw FileError(std::string("Error: ") + std::strerror(errno != 0 ? errno : EIO));
    offset_ += n;
  }
  void text(std::string_view s) { bytes(s.data(), s.size()); }
  void stream(const StreamBytes& s) {
    s.write_to(out_);
    offset_ += s.size();
  }
  std::size_t offset() const { return offset_; }

 private:
  std::FILE* out_;
  std::size_t offset_ = 0;
};

// Writes every object as it is stored, in object-number order, with a classic cross-reference
// table. qpdf's own writer copies each stream into a buffer of its own first: for the 8.5 MB font
// program that copy (fresh memory, page by page) cost more than all the rest of the form. Here
// `external` (the font program) goes from where it lies straight into the file.
void write_objects(QPDF& pdf, std::FILE* out, QPDFObjGen external_id, const StreamBytes& external) {
  CountingWriter w(out);
  w.text("%PDF-1.3\n%\xbf\xf7\xa2\xfe\n");
  std::vector<OH> objects = pdf.getAllObjects();
  std::sort(objects.begin(), objects.end(), [](OH& a, OH& b) { return a.getObjectID() < b.getObjectID(); });
  const int size = objects.empty() ? 1 : objects.back().getObjectID() + 1;
  std::vector<std::size_t> offsets(static_cast<std::size_t>(size), 0);
  std::vector<int> generations(static_cast<std::size_t>(size), 0);
  for (OH& object : objects) {
    const QPDFObjGen id = object.getObjGen();
    offsets[static_cast<std::size_t>(id.getObj())] = w.offset();
    generations[static_cast<std::size_t>(id.getObj())] = id.getGen();
    w.text(std::to_string(id.getObj()) + " " + std::to_string(id.getGen()) + " obj\n");
    if (object.isStream()) {
      const bool ext = id == external_id;
      const std::shared_ptr<Buffer> held = ext ? nullptr : object.getRawStreamData();
      OH dict = object.getDict();
      dict.replaceKey("/Length", integer(static_cast<long long>(ext ? external.size() : held->getSize())));
      w.text(dict.unparse());
      w.text("\nstream\n");
      if (ext)
        w.stream(external);
      else
        w.bytes(held->getBuffer(), held->getSize());
      w.text("\nendstream\nendobj\n");
    } else {
      w.text(object.unparseResolved());
      w.text("\nendobj\n");
    }
  }

  const std::size_t xref = w.offset();
  w.text("xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n");
  char entry[48];
  for (std::size_t i = 1; i < offsets.size(); ++i) {
    if (offsets[i] == 0)
      std::snprintf(entry, sizeof entry, "0000000000 65535 f \n");
    else
      std::snprintf(entry, sizeof entry, "%010zu %05d n \n", offsets[i], generations[i]);
    w.text(entry);
  }
  OH trailer = pdf.getTrailer();
  trailer.replaceKey("/Size", integer(size));
  w.text("trailer\n" + trailer.unparse() + "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
}

}  // namespace

void write_pdf(const DocumentParts& parts, std::FILE* out) {
  QPDF pdf;
  pdf.emptyPDF();
  pdf.setSuppressWarnings(true);

  OH info = OH::newDictionary();
  info.replaceKey("/Title", OH::newUnicodeString(parts.title));
  pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(info));

  QPDFObjGen font_file;
  OH font = font_object(pdf, parts.font, *parts.glyphs, font_file);
  OH ocgs = OH::newArray();
  QPDFPageDocumentHelper pages(pdf);
  for (std::size_t i = 0; i < parts.layers.size(); ++i) {
    OH ocg = OH::newDictionary();
    ocg.replaceKey("/Type", OH::newName("/OCG"));
    ocg.replaceKey("/Name", OH::newUnicodeString(kLayerName));
    ocg = pdf.makeIndirectObject(ocg);
    ocgs.appendItem(ocg);

    OH fonts = OH::newDictionary();
    fonts.replaceKey("/" + parts.font_resource, font);
    OH properties = OH::newDictionary();
    properties.replaceKey("/OC0", ocg);
    OH resources = OH::newDictionary();
    resources.replaceKey("/Font", fonts);
    resources.replaceKey("/Properties", properties);
    if (i == 0 && parts.photo) {
      OH xobjects = OH::newDictionary();
      xobjects.replaceKey("/" + parts.photo_resource, image_object(pdf, *parts.photo));
      resources.replaceKey("/XObject", xobjects);
    }

    const std::string content = "/OC /OC0 BDC\n" + parts.layers[i].content() + "EMC\n";
    OH page = OH::newDictionary();
    page.replaceKey("/Type", OH::newName("/Page"));
    page.replaceKey("/MediaBox", OH::newArray({integer(0), integer(0), real(595.2756F), real(841.8898F)}));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", flate_stream(pdf, content));
    pages.addPage(QPDFPageObjectHelper(pdf.makeIndirectObject(page)), false);
  }

  OH order = OH::newArray();
  for (int i = 0; i < ocgs.getArrayNItems(); ++i) order.appendItem(ocgs.getArrayItem(i));
  OH config = OH::newDictionary();
  config.replaceKey("/Order", order);
  OH oc_properties = OH::newDictionary();
  oc_properties.replaceKey("/OCGs", ocgs);
  oc_properties.replaceKey("/D", config);
  pdf.getRoot().replaceKey("/OCProperties", oc_properties);

  write_objects(pdf, out, font_file, parts.font->stream);
}

}  // namespace quorvane::pdf
