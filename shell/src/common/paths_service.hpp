#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::shell {

// Joins parts as the page expects: a later absolute part starts over, empty
// parts are skipped, "." and ".." are resolved lexically. A part that holds NUL
// is refused (ServiceError).
std::string join_paths(const std::vector<std::string>& parts);

// The documents folder: the XDG special folder when set, else ~/Documents.
std::filesystem::path documents_dir(const char* xdg_documents, const char* home);

}  // namespace quorvane::shell
