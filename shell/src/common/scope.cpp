#include "common/scope.hpp"

#include <cctype>
#include <deque>
#include <regex>
#include <utility>

#include "common/service_error.hpp"
#include "quorvane/files/input_file.hpp"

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

namespace {

namespace fs = std::filesystem;

// As many links as the system follows in one path before it gives up.
constexpr int kMaxLinks = 40;

bool matches(const std::string& pattern, const ScopeRoots& roots, std::string_view text) {
  const std::pair<std::string_view, const fs::path*> placeholders[] = {{"$RESOURCE", &roots.resource},
                                                                        {"$DOCUMENT", &roots.documents}};
  for (const auto& [name, root] : placeholders) {
    if (pattern.compare(0, name.size(), name) != 0) continue;
    if (root->empty()) return false;
    std::string_view prefix = root->native();
    if (prefix.back() == '/') prefix.remove_suffix(1);  // the root folder itself
    return text.substr(0, prefix.size()) == prefix &&
           glob_match(std::string_view(pattern).substr(name.size()), text.substr(prefix.size()));
  }
  return glob_match(pattern, text);
}

bool matches_any(const std::vector<std::string>& patterns, const ScopeRoots& roots, std::string_view text) {
  for (const auto& p : patterns) {
    if (matches(p, roots, text)) return true;
  }
  return false;
}

// A root as the targets it is compared with: resolved, or unknown.
fs::path resolved_root(const fs::path& root) {
  if (root.empty() || !root.is_absolute()) return {};
  std::error_code ec;
  fs::path resolved = resolve_target(root, ec);
  return ec ? fs::path() : resolved;
}

// A path in an error text: a NUL shown, not cut at.
std::string shown(const std::string& path) {
  std::string out;
  for (char c : path) c == '\0' ? out += "\\0" : out += c;
  return out;
}

}  // namespace

bool path_in_scope(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
                   const ScopeRoots& roots, const std::filesystem::path& resolved) {
  return !matches_any(deny, roots, resolved.native()) && matches_any(allow, roots, resolved.native());
}

std::filesystem::path resolve_target(const std::filesystem::path& path, std::error_code& ec) {
  ec.clear();
  if (!path.is_absolute() || files::holds_nul(path.native())) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return {};
  }
  std::deque<fs::path> rest(path.begin(), path.end());
  fs::path resolved = "/";
  bool missing = false;  // past the first part that does not exist
  int links = 0;
  while (!rest.empty()) {
    fs::path part = std::move(rest.front());
    rest.pop_front();
    if (part == "/") {
      resolved = "/";
    } else if (part.empty() || part == ".") {
      continue;
    } else if (part == "..") {
      resolved = resolved.parent_path();  // resolved holds no links: its parent is the real one
    } else if (missing) {
      resolved /= part;
    } else {
      fs::path next = resolved / part;
      const fs::file_status status = fs::symlink_status(next, ec);
      if (status.type() == fs::file_type::not_found) {
        ec.clear();
        missing = true;
        resolved = std::move(next);
      } else if (ec) {
        return {};
      } else if (!fs::is_symlink(status)) {
        resolved = std::move(next);
      } else {
        if (++links > kMaxLinks) {
          ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
          return {};
        }
        const fs::path target = fs::read_symlink(next, ec);
        if (ec) return {};
        // Taken from the link's folder, or from the top when absolute.
        rest.insert(rest.begin(), target.begin(), target.end());
      }
    }
  }
  return resolved;
}

PathScope::PathScope(Rules rules, ScopeRoots roots) : rules_(std::move(rules)), roots_(std::move(roots)) {}

void PathScope::check(const std::filesystem::path& path, Access access) const {
  const std::string& text = path.native();
  if (text.empty()) throw ServiceError("path must not be empty");
  // The system would take the path only up to the NUL: another file.
  if (files::holds_nul(text)) throw ServiceError("path must not hold a NUL character: " + shown(text));
  if (!path.is_absolute()) throw ServiceError("path must be absolute: " + text);
  std::error_code ec;
  const fs::path target = resolve_target(path, ec);
  if (ec) throw ServiceError("path not allowed on the configured scope: " + text + " (" + ec.message() + ")");
  ScopeRoots roots;
  {
    std::lock_guard lock(resolved_->mutex);
    roots = resolved_->roots;
  }
  if (!allowed(target, access, roots)) {
    // A root may have been created or moved since it was resolved. Each is looked at
    // again on its own, so that a call outside a stalled Documents folder (the
    // configuration beside the program, say) never waits on that folder.
    bool admitted = false;
    for (auto member : {&ScopeRoots::resource, &ScopeRoots::documents}) {
      roots.*member = resolved_root(roots_.*member);
      {
        std::lock_guard lock(resolved_->mutex);
        resolved_->roots.*member = roots.*member;
      }
      if ((admitted = allowed(target, access, roots))) break;
    }
    if (!admitted) throw ServiceError("path not allowed on the configured scope: " + text);
  }
}

bool PathScope::allowed(const std::filesystem::path& target, Access access, const ScopeRoots& roots) const {
  return path_in_scope(rules_.read_write, rules_.deny, roots, target) ||
         (access == Access::read && path_in_scope(rules_.read_only, rules_.deny, roots, target)) ||
         (picked(target, access) && !matches_any(rules_.deny, roots, target.native()));
}

void PathScope::admit(const std::filesystem::path& path, Access access) {
  std::error_code ec;
  fs::path target = resolve_target(path, ec);
  if (ec) return;
  std::lock_guard lock(picks_->mutex);
  auto [it, added] = picks_->targets.emplace(std::move(target), access);
  if (!added && access == Access::write) it->second = Access::write;
}

bool PathScope::picked(const std::filesystem::path& target, Access access) const {
  std::lock_guard lock(picks_->mutex);
  auto it = picks_->targets.find(target);
  return it != picks_->targets.end() && (access == Access::read || it->second == Access::write);
}

PathScope file_call_scope(const Scopes& scopes, ScopeRoots roots) {
  return PathScope({scopes.fs_allow, scopes.fs_read_allow, scopes.fs_deny}, std::move(roots));
}

PathScope local_file_scope(const Scopes& scopes, ScopeRoots roots) {
  return PathScope({{}, scopes.asset_protocol_allow, scopes.asset_protocol_deny}, std::move(roots));
}

std::string opener_refusal(const std::string& pattern, const std::string& target) {
  // The handler would take only what comes before it.
  if (files::holds_nul(target)) return "not allowed to open " + shown(target) + ": it holds a NUL character";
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
  if (!web && (target.empty() || target.front() != '/')) return refusal;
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
