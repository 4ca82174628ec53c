#pragma once
// Runs the openssl command line as an independent implementation to check
// the library against. No shell is involved: arguments go to exec as they are.
#include <filesystem>
#include <string>
#include <vector>

#include "quorvane/crypto/bytes.hpp"

namespace quorvane::crypto::testing {

struct CliResult {
  int exit_code = -1;
  Bytes out;
  std::string err;
};

CliResult run_openssl(const std::vector<std::string>& args, ByteView input = {});

// A fresh directory removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, ByteView data) const;
  std::filesystem::path write(const std::string& name, std::string_view text) const {
    return write(name, as_bytes(text));
  }

 private:
  std::filesystem::path path_;
};

Bytes read_file(const std::filesystem::path& file);

}  // namespace quorvane::crypto::testing
