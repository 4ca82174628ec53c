#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "common/scope.hpp"

namespace quorvane::shell {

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
