#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "common/scope.hpp"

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
  // allow: patterns read and written; deny: patterns refused; "$DOCUMENT" stands for documents.
  FileService(std::vector<std::string> allow, std::vector<std::string> deny, std::filesystem::path documents);
  explicit FileService(PathScope scope);

  bool exists(const std::filesystem::path& path) const;
  std::string read_text(const std::filesystem::path& path) const;  // must be UTF-8
  std::string read_bytes(const std::filesystem::path& path) const;
  void write_text(const std::filesystem::path& path, const std::string& text) const;
  void write_bytes(const std::filesystem::path& path, const std::string& bytes) const;

  // A path the user picked in a dialog, admitted from now on for every copy of
  // this service: an open dialog's for reading, a save dialog's for writing too.
  void admit_picked(const std::filesystem::path& path, Access access) { scope_.admit(path, access); }

 private:
  PathScope scope_;
};

}  // namespace quorvane::shell
