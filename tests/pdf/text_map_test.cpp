// The form's text map, read from the written file: the ToUnicode CMap that lets a reader
// copy text out of the form, and text outside the Basic Multilingual Plane read back.
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "quorvane/pdf/generate_resume_pdf.hpp"
#include "test_support.hpp"

namespace quorvane::pdf {
namespace {

using testing::font_path;
using testing::full_resume_doc;
using testing::run;
using testing::temp_dir;

// Writes the form for doc through the command and answers the file's path.
std::string write_form(const std::string& name, const Json& doc) {
  const std::string file = temp_dir(name) + "/form.pdf";
  const Json answer = Json::parse(generate_resume_pdf(file, doc.dump(), font_path()));
  EXPECT_EQ(answer.value("result", ""), "ok") << answer.dump();
  return file;
}

std::string stream_text(QPDFObjectHandle stream) {
  const auto data = stream.getStreamData(qpdf_dl_generalized);  // inflated
  return {reinterpret_cast<const char*>(data->getBuffer()), data->getSize()};
}

// The fonts that the pages name, each with its ToUnicode stream inflated.
std::vector<std::string> to_unicode_maps(QPDF& pdf) {
  std::vector<std::string> maps;
  std::set<QPDFObjGen> seen;
  for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    QPDFObjectHandle fonts = page.getObjectHandle().getKey("/Resources").getKey("/Font");
    for (const auto& key : fonts.getKeys()) {
      QPDFObjectHandle font = fonts.getKey(key);
      if (!seen.insert(font.getObjGen()).second) continue;
      EXPECT_TRUE(font.getKey("/ToUnicode").isStream()) << key;
      if (font.getKey("/ToUnicode").isStream()) maps.push_back(stream_text(font.getKey("/ToUnicode")));
    }
  }
  return maps;
}

// The glyph ids that the pages' text operations show (two bytes each).
std::set<unsigned> shown_glyphs(QPDF& pdf) {
  std::set<unsigned> glyphs;
  const std::regex shown("<([0-9A-Fa-f]*)>\\s*Tj");
  for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
    std::vector<QPDFObjectHandle> streams;
    if (contents.isArray()) {
      for (int i = 0; i < contents.getArrayNItems(); ++i) streams.push_back(contents.getArrayItem(i));
    } else {
      streams.push_back(contents);
    }
    for (auto& stream : streams) {
      const std::string text = stream_text(stream);
      for (std::sregex_iterator it(text.begin(), text.end(), shown), end; it != end; ++it) {
        const std::string hex = (*it)[1];
        for (std::size_t i = 0; i + 4 <= hex.size(); i += 4) glyphs.insert(std::stoul(hex.substr(i, 4), nullptr, 16));
      }
    }
  }
  return glyphs;
}

struct Block {
  std::string kind;  // bfchar or bfrange
  long declared = 0;
  std::size_t entries = 0;
};

struct CMap {
  std::vector<Block> blocks;
  std::map<unsigned, std::string> codes;  // source code -> destination hex (bfchar entries)
};

// Reads the bfchar and bfrange blocks: their declared counts and their actual entries.
CMap read_cmap(const std::string& text) {
  CMap cmap;
  const std::regex block("(\\d+)\\s+begin(bfchar|bfrange)\\s([\\s\\S]*?)end\\2");
  const std::regex item("<[0-9A-Fa-f]*>|\\[[^\\]]*\\]");
  for (std::sregex_iterator it(text.begin(), text.end(), block), end; it != end; ++it) {
    Block b{(*it)[2], std::stol((*it)[1]), 0};
    std::vector<std::string> items;
    const std::string body = (*it)[3];
    for (std::sregex_iterator i(body.begin(), body.end(), item); i != end; ++i) items.push_back(i->str());
    const std::size_t per_entry = b.kind == "bfchar" ? 2 : 3;
    EXPECT_EQ(items.size() % per_entry, 0u) << "a " << b.kind << " block with a broken entry";
    b.entries = items.size() / per_entry;
    if (b.kind == "bfchar") {
      for (std::size_t k = 0; k + 1 < items.size(); k += 2) {
        const unsigned code = static_cast<unsigned>(std::stoul(items[k].substr(1, items[k].size() - 2), nullptr, 16));
        EXPECT_TRUE(cmap.codes.emplace(code, items[k + 1].substr(1, items[k + 1].size() - 2)).second)
            << "code " << code << " mapped twice";
      }
    }
    cmap.blocks.push_back(b);
  }
  return cmap;
}

// A hobbies text of many different characters, so that the map needs several blocks.
std::string many_characters() {
  std::string text;
  for (char32_t cp = 0x4E00; cp < 0x4E00 + 400; ++cp) {
    text += static_cast<char>(0xE0 | (cp >> 12));
    text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return text;
}

TEST(PdfTextMap, EveryBlockHoldsAtMostOneHundredEntriesAndAsManyAsItDeclares) {
  Json doc = full_resume_doc("");
  doc["good_at"]["hobbies"] = many_characters();
  const std::string file = write_form("text-map-blocks", doc);
  QPDF pdf;
  pdf.processFile(file.c_str());
  const auto maps = to_unicode_maps(pdf);
  ASSERT_EQ(maps.size(), 1u);
  const CMap cmap = read_cmap(maps[0]);
  ASSERT_GE(cmap.blocks.size(), 3u) << maps[0].substr(0, 2000);
  std::size_t entries = 0;
  for (const auto& b : cmap.blocks) {
    EXPECT_GE(b.declared, 1) << b.kind;
    EXPECT_LE(b.declared, 100) << b.kind << " block of " << b.declared << " entries";
    EXPECT_EQ(static_cast<std::size_t>(b.declared), b.entries) << b.kind;
    entries += b.entries;
  }
  // Every glyph that the pages show has its entry.
  const auto glyphs = shown_glyphs(pdf);
  EXPECT_GT(glyphs.size(), 400u);
  for (const unsigned g : glyphs) EXPECT_TRUE(cmap.codes.count(g)) << "glyph " << g << " has no text";
  EXPECT_EQ(entries, cmap.codes.size());
}

// Characters outside the Basic Multilingual Plane that the font maps; together their
// offsets from U+10000 set each of the ten bits of the low surrogate.
TEST(PdfTextMap, CharactersOutsideTheBasicPlaneComeBackAsThemselves) {
  const std::string outside = "\U0001F210\U00020087\U00020164\U0002139A\U0002A8FB";
  Json doc = full_resume_doc("");
  doc["good_at"]["hobbies"] = "爱好" + outside + "书法";
  const std::string file = write_form("text-map-outside", doc);

  // Their entries are UTF-16 surrogate pairs.
  QPDF pdf;
  pdf.processFile(file.c_str());
  const auto maps = to_unicode_maps(pdf);
  ASSERT_EQ(maps.size(), 1u);
  std::set<std::string> destinations;
  for (const auto& [code, hex] : read_cmap(maps[0]).codes) destinations.insert(hex);
  for (const char* pair : {"D83CDE10", "D840DC87", "D840DD64", "D844DF9A", "D86ADCFB"})
    EXPECT_TRUE(destinations.count(pair)) << pair;

  const auto r = run("pdftotext -raw -enc UTF-8 '" + file + "' -");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string text;
  for (const char c : r.output)
    if (c != ' ' && c != '\n' && c != '\f') text += c;
  EXPECT_NE(text.find("爱好" + outside + "书法"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace quorvane::pdf
