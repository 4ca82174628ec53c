/*
 * Checks that app_dir answers the folder of the running executable, read through /proc/self/exe,
 * with no trailing slash. It must give the same text on repeat calls and match
 * shell::resource_dir.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "quorvane/main/app_dir.hpp"
#include "quorvane/shell/paths.hpp"

namespace quorvane::main {
namespace {

TEST(AppDir, AnswersTheExecutablesFolderWithoutTrailingSeparator) {
  auto dir = app_dir();
  EXPECT_EQ(dir, std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
  ASSERT_FALSE(dir.empty());
  EXPECT_NE(dir.back(), '/');
  EXPECT_EQ(app_dir(), dir);
  EXPECT_EQ(shell::resource_dir()->string(), dir);
}

}  // namespace
}  // namespace quorvane::main
