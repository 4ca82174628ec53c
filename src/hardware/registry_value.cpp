#include <algorithm>
#include <string>

#include "quorvane/hardware/machine_identity.hpp"
#include "quorvane/text/utf8.hpp"

namespace quorvane::hardware {

std::optional<std::string> decode_registry_text(std::uint32_t type,
                                                std::span<const std::uint8_t> data) {
  if (type != reg_sz && type != reg_expand_sz && type != reg_multi_sz) return std::nullopt;

  // Whole UTF-16LE units only; an odd last byte is not part of the text.
  std::string text = text::utf16_to_utf8(
      std::string_view(reinterpret_cast<const char*>(data.data()), data.size() & ~std::size_t{1}), true);
  // U+0000 is the byte 0 in UTF-8 and in no other sequence.
  while (!text.empty() && text.back() == '\0') text.pop_back();
  if (type == reg_multi_sz) std::replace(text.begin(), text.end(), '\0', '\n');
  return text;
}

}  // namespace quorvane::hardware
