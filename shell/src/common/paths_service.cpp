#include "common/paths_service.hpp"

namespace quorvane::shell {

std::string join_paths(const std::vector<std::string>& parts) {
  std::filesystem::path out;
  for (const auto& part : parts) {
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
