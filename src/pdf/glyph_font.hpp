#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace quorvane::pdf {

// The document's font as text drawing sees it: a resource name and a character map.
// Every glyph handed out is remembered for the width table and the text map.
class GlyphFont {
 public:
  // `lookup` answers the glyph id of a code point, 0 when the font has none.
  GlyphFont(std::string resource_name, std::function<std::uint16_t(char32_t)> lookup)
      : name_(std::move(resource_name)), lookup_(std::move(lookup)) {}

  const std::string& resource_name() const { return name_; }

  std::optional<std::uint16_t> glyph(char32_t cp) {
    const std::uint16_t g = lookup_(cp);
    if (g == 0) return std::nullopt;
    used_.emplace(g, cp);
    return g;
  }

  // Glyph id -> the first code point drawn with it.
  const std::map<std::uint16_t, char32_t>& used_glyphs() const { return used_; }

 private:
  std::string name_;
  std::function<std::uint16_t(char32_t)> lookup_;
  std::map<std::uint16_t, char32_t> used_;
};

}  // namespace quorvane::pdf
