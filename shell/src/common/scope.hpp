#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::shell {

// Glob: "**" matches any text, "?" one character, "*" any text within one
// path component when literal_separator is set (paths), else any text (URLs).
// The whole text must match.
bool glob_match(std::string_view pattern, std::string_view text, bool literal_separator = true);

// True when text matches an allow pattern and no deny pattern. "$DOCUMENT" at
// the start of a pattern is replaced by the documents folder.
bool path_in_scope(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
                   const std::filesystem::path& documents, const std::filesystem::path& path);

// Empty when the system handler may open target, else the refusal text.
// pattern: ECMAScript regex that the whole target must match; the target must
// also be an http(s) URL or an absolute file path.
std::string opener_refusal(const std::string& pattern, const std::string& target);

// Empty when an http request to url is in scope, else the refusal text.
std::string http_refusal(const std::vector<std::string>& allow, const std::string& url);

}  // namespace quorvane::shell
