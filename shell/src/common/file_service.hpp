#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "quorvane/shell/app_context.hpp"

namespace quorvane::shell {

// The largest file a page may read whole. A restore carries a backup through the
// page several times over (Base64, bytes, hex, the decrypted text), in the web
// process and here: one of 133 MB peaked at 3.7 GB there and 2.5 GB here, one of
// 267 MB at 7.1 and 3.4 GB, more than a machine of 8 GB has.
inline constexpr std::size_t page_read_limit = std::size_t{128} << 20;

// File services for page scripts; failures throw ServiceError with the path and
// the system's reason.
class FileService {
 public:
  // allow/deny: glob patterns of the fs scope; "$DOCUMENT" stands for documents.
  FileService(std::vector<std::string> allow, std::vector<std::string> deny, std::filesystem::path documents);

  bool exists(const std::filesystem::path& path) const;
  std::string read_text(const std::filesystem::path& path) const;  // must be UTF-8
  std::string read_bytes(const std::filesystem::path& path) const;
  void write_text(const std::filesystem::path& path, const std::string& text) const;
  void write_bytes(const std::filesystem::path& path, const std::string& bytes) const;

  bool allowed(const std::filesystem::path& path) const;

 private:
  void check(const std::filesystem::path& path) const;
  std::vector<std::string> allow_, deny_;
};

}  // namespace quorvane::shell
