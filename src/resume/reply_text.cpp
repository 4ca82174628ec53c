#include "reply_text.hpp"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "quorvane/text/utf8.hpp"

namespace quorvane::resume {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

enum class Builtin { none, utf8, utf16le, utf16be };

struct Decoder {
  Builtin builtin = Builtin::none;
  std::string iconv_name;  // when builtin is none
};

std::string lower_trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  std::string out(text.substr(first, last - first + 1));
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return out;
}

std::string iconv_with_replacement(std::string_view bytes, const std::string& from) {
  const iconv_t cd = ::iconv_open("UTF-8", from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return text::to_valid_utf8(bytes);
  std::string out;
  std::vector<char> buffer(std::max<std::size_t>(bytes.size() * 2, 256));
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  while (in_left > 0) {
    char* dst = buffer.data();
    std::size_t dst_left = buffer.size();
    const std::size_t rc = ::iconv(cd, &in, &in_left, &dst, &dst_left);
    const int error = errno;
    out.append(buffer.data(), buffer.size() - dst_left);
    if (rc != static_cast<std::size_t>(-1) || error == E2BIG) continue;
    out += replacement;
    if (error != EILSEQ) break;  // EINVAL: a sequence cut off by the end of the body
    ++in;                        // skip one byte and go on
    --in_left;
  }
  char* dst = buffer.data();
  std::size_t dst_left = buffer.size();
  ::iconv(cd, nullptr, nullptr, &dst, &dst_left);  // a final shift-state reset
  out.append(buffer.data(), buffer.size() - dst_left);
  ::iconv_close(cd);
  return out;
}

Decoder decoder_for(std::string_view label) {
  const std::string name = lower_trimmed(label);
  struct Entry {
    std::string_view label;
    std::string_view iconv;
  };
  // Labels as browsers read them; the single-byte Latin names mean windows-1252.
  static constexpr std::array<Entry, 64> table{{
      {"gbk", "GB18030"}, {"gb2312", "GB18030"}, {"gb_2312", "GB18030"},
      {"gb_2312-80", "GB18030"}, {"chinese", "GB18030"}, {"csgb2312", "GB18030"},
      {"csiso58gb231280", "GB18030"}, {"iso-ir-58", "GB18030"}, {"x-gbk", "GB18030"},
      {"gb18030", "GB18030"}, {"big5", "BIG5-HKSCS"}, {"big5-hkscs", "BIG5-HKSCS"},
      {"cn-big5", "BIG5-HKSCS"}, {"csbig5", "BIG5-HKSCS"}, {"x-x-big5", "BIG5-HKSCS"},
      {"euc-jp", "EUC-JP"}, {"x-euc-jp", "EUC-JP"}, {"iso-2022-jp", "ISO-2022-JP"},
      {"csiso2022jp", "ISO-2022-JP"}, {"shift_jis", "CP932"}, {"shift-jis", "CP932"},
      {"sjis", "CP932"}, {"ms932", "CP932"}, {"ms_kanji", "CP932"}, {"windows-31j", "CP932"},
      {"x-sjis", "CP932"}, {"csshiftjis", "CP932"}, {"euc-kr", "CP949"}, {"cseuckr", "CP949"},
      {"korean", "CP949"}, {"ks_c_5601-1987", "CP949"}, {"windows-949", "CP949"},
      {"us-ascii", "CP1252"}, {"ascii", "CP1252"}, {"iso-8859-1", "CP1252"},
      {"iso8859-1", "CP1252"}, {"iso_8859-1", "CP1252"}, {"latin1", "CP1252"},
      {"l1", "CP1252"}, {"cp1252", "CP1252"}, {"windows-1252", "CP1252"},
      {"x-cp1252", "CP1252"}, {"cp819", "CP1252"}, {"windows-1250", "CP1250"},
      {"windows-1251", "CP1251"}, {"windows-1253", "CP1253"}, {"windows-1254", "CP1254"},
      {"iso-8859-9", "CP1254"}, {"windows-1255", "CP1255"}, {"windows-1256", "CP1256"},
      {"windows-1257", "CP1257"}, {"windows-1258", "CP1258"}, {"windows-874", "CP874"},
      {"iso-8859-11", "CP874"}, {"iso-8859-2", "ISO-8859-2"}, {"iso-8859-5", "ISO-8859-5"},
      {"iso-8859-7", "ISO-8859-7"}, {"iso-8859-15", "ISO-8859-15"}, {"koi8-r", "KOI8-R"},
      {"koi8-u", "KOI8-U"}, {"ibm866", "CP866"}, {"macintosh", "MACINTOSH"},
      {"iso-8859-6", "ISO-8859-6"}, {"iso-8859-8", "ISO-8859-8"},
  }};
  if (name == "utf-8" || name == "utf8" || name == "unicode-1-1-utf-8") return {Builtin::utf8, {}};
  if (name == "utf-16" || name == "utf-16le" || name == "ucs-2" || name == "unicode") {
    return {Builtin::utf16le, {}};
  }
  if (name == "utf-16be") return {Builtin::utf16be, {}};
  for (const auto& entry : table) {
    if (entry.label == name) return {Builtin::none, std::string(entry.iconv)};
  }
  return {Builtin::utf8, {}};
}

}  // namespace

std::optional<std::string> charset_parameter(std::string_view content_type) {
  std::size_t pos = content_type.find(';');
  while (pos != std::string_view::npos) {
    const std::size_t start = pos + 1;
    const std::size_t end = content_type.find(';', start);
    const std::string_view param = content_type.substr(start, end == std::string_view::npos
                                                                   ? std::string_view::npos
                                                                   : end - start);
    const auto eq = param.find('=');
    if (eq != std::string_view::npos && lower_trimmed(param.substr(0, eq)) == "charset") {
      std::string value = lower_trimmed(param.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return value;
    }
    pos = end;
  }
  return std::nullopt;
}

std::string decode_reply_text(std::string_view body, std::string_view content_type) {
  if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF") {
    return text::to_valid_utf8(body.substr(3));
  }
  if (body.size() >= 2 && body.substr(0, 2) == "\xFF\xFE") {
    return text::utf16_to_utf8(body.substr(2), true);
  }
  if (body.size() >= 2 && body.substr(0, 2) == "\xFE\xFF") {
    return text::utf16_to_utf8(body.substr(2), false);
  }
  const auto charset = charset_parameter(content_type);
  const Decoder decoder = charset ? decoder_for(*charset) : Decoder{Builtin::utf8, {}};
  switch (decoder.builtin) {
    case Builtin::utf16le: return text::utf16_to_utf8(body, true);
    case Builtin::utf16be: return text::utf16_to_utf8(body, false);
    case Builtin::none: return iconv_with_replacement(body, decoder.iconv_name);
    case Builtin::utf8: break;
  }
  return text::to_valid_utf8(body);
}

}  // namespace quorvane::resume
