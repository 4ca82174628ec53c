#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace quorvane::files::testing {

// Whether `name` has the shape of the durable writer's temporary files (whose check it does not
// test): a hidden name of fixed length, whatever the target's.
inline bool looks_like_temporary(const std::string& name) {
  static const std::regex shape(R"(\.qv-[0-9a-f]{16}-[0-9a-f]{8}\.tmp)");
  return std::regex_match(name, shape);
}

// A fresh folder for each test (its real path), removed afterwards.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qv-files-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = std::filesystem::canonical(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    return buf.str();
  }

  std::filesystem::path dir_;
};

}  // namespace quorvane::files::testing
