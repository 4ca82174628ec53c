/*
 * Serves the front end's files from the brotli-compressed table built into the program.
 * serve_asset percent-decodes the request path and tries several key forms, each through the
 * binary search in find_asset. It then inflates the match and labels it with a content type, taken
 * from the extension or, failing that, from the leading bytes. The lookup depends on the table
 * being sorted by key.
 */
#include "quorvane/main/asset_table.hpp"

#include "quorvane/text/utf8.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace quorvane::main {

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view key) {
  // lower_bound needs ascending key order; in an unsorted table, lookups can miss keys that are
  // present.
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const EmbeddedAsset& a, std::string_view k) { return a.key < k; });
  if (it == table.end() || it->key != key) return nullptr;
  return &*it;
}

std::vector<std::uint8_t> decompress(const EmbeddedAsset& asset) {
  // The buffer is sized from the recorded length, and any mismatch in the decoded size is treated
  // as corruption rather than truncated or padded output.
  std::vector<std::uint8_t> out(asset.size);
  std::size_t size = out.size();
  auto rc = BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &size, out.data());
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || size != asset.size)
    throw std::runtime_error("embedded asset " + std::string(asset.key) + " is corrupt");
  return out;
}

namespace {

bool ends_with_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) {
                      // Only the key's letters are lowered, since the suffixes are already lower
                      // case; "INDEX.HTML" therefore matches ".html".
                      return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
                    });
}

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<int> magic,
                 std::size_t offset = 0) {
  if (bytes.size() < offset + magic.size()) return false;
  std::size_t i = offset;
  for (int m : magic)
    if (m >= 0 && bytes[i++] != static_cast<std::uint8_t>(m)) return false;
    else if (m < 0) ++i;
  return true;
}

}  // namespace

std::string content_type_for(std::string_view key, std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> by_extension{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".ico", "image/vnd.microsoft.icon"},
      {".mp4", "video/mp4"},
      {".json", "application/json"},
      {".txt", "text/plain"},
      {".map", "application/json"},
  }};
  // The extension wins over content, so a key ending in .json is never sniffed.
  for (const auto& [ext, type] : by_extension)
    if (ends_with_ci(key, ext)) return std::string(type);
  if (starts_with(bytes, {0xFF, 0xD8, 0xFF})) return "image/jpeg";
  if (starts_with(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return "image/png";
  if (starts_with(bytes, {'G', 'I', 'F', '8'})) return "image/gif";
  if (starts_with(bytes, {'R', 'I', 'F', 'F', -1, -1, -1, -1, 'W', 'E', 'B', 'P'})) return "image/webp";
  if (starts_with(bytes, {'w', 'O', 'F', '2'})) return "font/woff2";
  if (starts_with(bytes, {'w', 'O', 'F', 'F'})) return "font/woff";
  return "application/octet-stream";
}

std::string percent_decode(std::string_view in) {
  std::string raw;
  raw.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // A '%' needs two characters after it, and both must be hex digits; otherwise it is kept
    // literally, so "%zz" stays as is.
    if (in[i] == '%' && i + 2 < in.size()) {
      int h = text::hex_digit(in[i + 1]), l = text::hex_digit(in[i + 2]);
      if (h >= 0 && l >= 0) {
        // Two hex digits give one byte: "%E4" yields 14*16+4 = 228, and "%41" yields 65, which is
        // 'A'.
        raw += static_cast<char>(h * 16 + l);
        i += 2;
        continue;
      }
    }
    raw += in[i];
  }
  // The decoded bytes may form broken UTF-8, so they are repaired before they are used as a key.
  return text::to_valid_utf8(raw);
}

std::optional<shell::Asset> serve_asset(std::span<const EmbeddedAsset> table,
                                        std::string_view url_path) {
  // Only one trailing slash is dropped, so "/docs/" looks up the same keys as "/docs".
  if (!url_path.empty() && url_path.back() == '/') url_path.remove_suffix(1);
  std::string path = percent_decode(url_path);
  // The root path becomes index.html; otherwise one leading slash is stripped, so "/about" and
  // "about" build the same keys.
  if (path.empty()) path = "index.html";
  else if (path.front() == '/') path.erase(0, 1);

  const EmbeddedAsset* found = nullptr;
  // For "about", the keys tried in order are "/about", "/about.html", "/about/index.html" and
  // finally "/index.html", so an unknown path falls back to the index page if the table has one.
  for (const std::string& candidate :
       {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
    if ((found = find_asset(table, candidate))) break;
  }
  if (!found) return std::nullopt;
  shell::Asset asset;
  asset.key = std::string(found->key);
  // decompress throws on corrupt data, and the exception propagates out of serve_asset.
  asset.bytes = decompress(*found);
  asset.content_type = content_type_for(asset.key, asset.bytes);
  return asset;
}

}  // namespace quorvane::main
