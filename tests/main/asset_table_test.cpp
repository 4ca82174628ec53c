/*
 * Tests asset lookup over a table sorted by key, whose entries are Brotli-compressed with their
 * plain size recorded. It also tests content-type choice, percent decoding and the program's own
 * embedded table. TestTable compresses each text at quality 5 and hands out the sorted entries
 * that serve_asset searches and decompresses.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>

#include "quorvane/main/asset_table.hpp"

namespace quorvane::main {
namespace {

// A small table of our own, compressed the way the build does it.
class TestTable {
 public:
  // The output buffer is sized to Brotli's worst-case bound plus slack. size is both input and
  // output: on return it holds the compressed length, and out is then trimmed to it.
  void add(std::string key, std::string content) {
    std::size_t size = BrotliEncoderMaxCompressedSize(content.size()) + 16;
    std::vector<std::uint8_t> out(size);
    ASSERT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                                      reinterpret_cast<const std::uint8_t*>(content.data()), &size,
                                      out.data()));
    out.resize(size);
    keys_.push_back(std::move(key));
    data_.push_back(std::move(out));
    sizes_.push_back(content.size());
  }
  std::vector<EmbeddedAsset> table() const {
    std::vector<EmbeddedAsset> t;
    for (std::size_t i = 0; i < keys_.size(); ++i) t.push_back({keys_[i], data_[i], sizes_[i]});
    // The entries are sorted by key, the same order the embedded table is checked for below.
    std::sort(t.begin(), t.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    return t;
  }

 private:
  // Unlike a vector, a deque never moves earlier elements on push_back.
  std::deque<std::string> keys_;
  std::deque<std::vector<std::uint8_t>> data_;
  std::vector<std::size_t> sizes_;
};

std::string text(const shell::Asset& a) { return {a.bytes.begin(), a.bytes.end()}; }

TEST(ServeAsset, FallsBackToHtmlThenIndexThenTheRootPage) {
  TestTable t;
  t.add("/index.html", "root");
  t.add("/about.html", "about page");
  t.add("/docs/index.html", "docs index");
  t.add("/assets/app.js", "js");
  t.add("/assets/a b.css", "css");
  t.add("/中文.txt", "utf8 name");
  auto table = t.table();
  struct Case {
    const char* path;
    const char* key;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/about", "/about.html"},
      {"/about/", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/assets/app.js/", "/assets/app.js"},
      {"/assets/a%20b.css", "/assets/a b.css"},
      {"/%E4%B8%AD%E6%96%87.txt", "/中文.txt"},
      {"/missing", "/index.html"},
      {"/Assets/app.js", "/index.html"},
      {"/assets/", "/index.html"},
  };
  // The cases show the lookup order. An empty path or "/" gives "/index.html". A path is tried as
  // is, then with ".html", then with "/index.html", and a trailing slash is dropped first. Percent
  // escapes are decoded before matching, and matching is case-sensitive. Anything unmatched,
  // including "/assets/" with no index page, falls back to the root page.
  for (const auto& c : cases) {
    auto asset = serve_asset(table, c.path);
    ASSERT_TRUE(asset) << c.path;
    EXPECT_EQ(asset->key, c.key) << c.path;
  }
  EXPECT_EQ(text(*serve_asset(table, "/about")), "about page");
}

TEST(ServeAsset, FailsWhenNothingFitsAndThereIsNoRootPage) {
  TestTable t;
  t.add("/app.js", "x");
  auto table = t.table();
  // With no "/index.html" there is nothing to fall back to, so a miss gives an empty result.
  EXPECT_FALSE(serve_asset(table, "/missing"));
  EXPECT_FALSE(serve_asset(table, ""));
  EXPECT_TRUE(serve_asset(table, "/app.js"));
}

TEST(ServeAsset, CorruptDataThrowsInsteadOfServingGarbage) {
  std::vector<std::uint8_t> junk{1, 2, 3, 4};
  // The bytes are not valid Brotli for the claimed plain size of 10, so decompression must throw
  // rather than return a page.
  std::vector<EmbeddedAsset> table{{"/index.html", junk, 10}};
  EXPECT_THROW(serve_asset(table, "/"), std::runtime_error);
}

// The cases show the extension is matched in either case. When there is no known extension, the
// type is taken from leading magic bytes, as for the extensionless JPEG. "/html" has no dot, and
// with no recognisable bytes it becomes application/octet-stream.
TEST(ContentType, ByExtensionThenByContent) {
  const std::vector<std::uint8_t> none;
  const std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10};
  const std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0};
  struct Case {
    const char* key;
    const std::vector<std::uint8_t>* bytes;
    const char* type;
  } cases[] = {
      {"/index.html", &none, "text/html"},
      {"/assets/index-3f2a.js", &none, "text/javascript"},
      {"/assets/index.css", &none, "text/css"},
      {"/assets/slogan.svg", &none, "image/svg+xml"},
      {"/favicon.ico", &none, "image/vnd.microsoft.icon"},
      {"/assets/bg.mp4", &none, "video/mp4"},
      {"/data.json", &none, "application/json"},
      {"/notes.txt", &none, "text/plain"},
      {"/assets/bg.jpg", &jpeg, "image/jpeg"},
      {"/assets/cover", &jpeg, "image/jpeg"},
      {"/assets/pic.png", &png, "image/png"},
      {"/assets/blob.bin", &none, "application/octet-stream"},
      {"/INDEX.HTML", &none, "text/html"},
      {"/html", &none, "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.key, *c.bytes), c.type) << c.key;
}

// Decoded bytes that are not valid UTF-8 become one U+FFFD, bytes EF BF BD, even for a cut-off
// sequence. A "%" without two hex digits after it is kept as literal text.
TEST(PercentDecode, DecodesUtf8AndReplacesInvalidSequences) {
  EXPECT_EQ(percent_decode("a%20b"), "a b");
  EXPECT_EQ(percent_decode("%e4%b8%ad"), "中");
  EXPECT_EQ(percent_decode("%FF"), "\xEF\xBF\xBD");
  EXPECT_EQ(percent_decode("%E4%B8"), "\xEF\xBF\xBD");
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%zz"), "%zz");
  EXPECT_EQ(percent_decode("%2"), "%2");
}

// The built-in table must be non-empty and sorted, every key must start with "/", and its root
// page must be HTML.
TEST(EmbeddedAssets, TheProgramCarriesItsRootPage) {
  auto table = embedded_assets();
  ASSERT_FALSE(table.empty());
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                             [](const auto& a, const auto& b) { return a.key < b.key; }));
  auto page = serve_asset(table, "/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->content_type, "text/html");
  EXPECT_NE(text(*page).find("<html"), std::string::npos);
  for (const auto& asset : table) EXPECT_EQ(asset.key.front(), '/') << asset.key;
}

}  // namespace
}  // namespace quorvane::main
