#include "common/scope.hpp"

#include <cctype>
#include <regex>

namespace quorvane::shell {

bool glob_match(std::string_view pattern, std::string_view text, bool literal_separator) {
  if (pattern.empty()) return text.empty();
  if (pattern.compare(0, 2, "**") == 0) {
    auto rest = pattern.substr(2);
    // "**/" also matches no folders at all.
    if (!rest.empty() && rest[0] == '/' && glob_match(rest.substr(1), text, literal_separator)) return true;
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (glob_match(rest, text.substr(i), literal_separator)) return true;
    }
    return false;
  }
  if (pattern[0] == '*') {
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (glob_match(pattern.substr(1), text.substr(i), literal_separator)) return true;
      if (i < text.size() && literal_separator && text[i] == '/') break;
    }
    return false;
  }
  if (text.empty()) return false;
  if (pattern[0] == '?') {
    if (literal_separator && text[0] == '/') return false;
  } else if (pattern[0] != text[0]) {
    return false;
  }
  return glob_match(pattern.substr(1), text.substr(1), literal_separator);
}

bool path_in_scope(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
                   const std::filesystem::path& documents, const std::filesystem::path& path) {
  const std::string text = path.lexically_normal().string();
  auto expand = [&](const std::string& pattern) {
    constexpr std::string_view doc = "$DOCUMENT";
    if (pattern.compare(0, doc.size(), doc) == 0) return documents.string() + pattern.substr(doc.size());
    return pattern;
  };
  for (const auto& d : deny) {
    if (glob_match(expand(d), text)) return false;
  }
  for (const auto& a : allow) {
    if (glob_match(expand(a), text)) return true;
  }
  return false;
}

std::string opener_refusal(const std::string& pattern, const std::string& target) {
  const std::string refusal = "not allowed to open " + target + ": only http(s) URLs and .pdf files may be opened";
  bool matches = false;
  try {
    matches = std::regex_match(target, std::regex(pattern, std::regex::ECMAScript));
  } catch (const std::regex_error&) {
    return "the opener scope is not a valid regular expression";
  }
  if (!matches) return refusal;
  // Beyond the pattern: a web URL, or an absolute path of a file (no other URL schemes).
  std::string head = target.substr(0, 8);
  for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool web = head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
  if (!web && (target.empty() || target.front() != '/' || target.find('\0') != std::string::npos)) return refusal;
  return {};
}

std::string http_refusal(const std::vector<std::string>& allow, const std::string& url) {
  auto lower = url.substr(0, 8);
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) {
    return "url not allowed: " + url + " (only http and https)";
  }
  // Schemes are case-insensitive; the patterns are written in lower case.
  std::string normalized = url;
  for (std::size_t i = 0; i < normalized.size() && normalized[i] != ':'; ++i) {
    normalized[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(normalized[i])));
  }
  for (const auto& a : allow) {
    if (glob_match(a, normalized, false)) return {};
  }
  return "url not allowed on the configured scope: " + url;
}

}  // namespace quorvane::shell
