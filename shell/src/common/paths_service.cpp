#include "common/paths_service.hpp"

#include "common/service_error.hpp"
#include "quorvane/files/input_file.hpp"

namespace quorvane::shell {

std::string join_paths(const std::vector<std::string>& parts) {
  std::filesystem::path out;
  for (const auto& part : parts) {
    // The system would take the path only up to it: the page would name one file and reach another.
    if (files::holds_nul(part)) throw ServiceError("a path must not hold a NUL character");
    if (part.empty()) continue;
    out /= std::filesystem::path(part);
  }
  if (out.empty()) return {};
  std::string text = out.lexically_normal().string();
  // Keep "a/b" rather than "a/b/" for a trailing separator in the last part.
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::filesystem::path documents_dir(const char* xdg_documents, const char* home) {
  if (xdg_documents && *xdg_documents) return xdg_documents;
  if (home && *home) return std::filesystem::path(home) / "Documents";
  return std::filesystem::path("/") / "Documents";
}

}  // namespace quorvane::shell
