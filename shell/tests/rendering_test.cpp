/*
 * Tests that has_gpu_render_node finds a graphics device only through a "renderD" entry in the
 * given folder, and that prefer_cpu_rendering_without_gpu sets the CPU drawing variable to "1"
 * only where no such entry exists, leaving a value the user already set as it stands.
 */
#include "gtk/rendering.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "temp_folder_test.hpp"

namespace quorvane::shell {
namespace {


constexpr const char* kVar = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

class Rendering : public files::testing::TempFolderTest {
 protected:
  void SetUp() override {
    // The variable is cleared both before and after each test, so no value carries over between
    // tests through the process environment.
    TempFolderTest::SetUp();
    ::unsetenv(kVar);
  }
  void TearDown() override {
    ::unsetenv(kVar);
    TempFolderTest::TearDown();
  }
  void node(const std::string& name) { std::ofstream(dir_ / name).put('\0'); }
  static std::string var() {
    const char* v = std::getenv(kVar);
    return v ? v : "(unset)";
  }
};

TEST_F(Rendering, ARenderNodeIsAGraphicsDevice) {
  EXPECT_FALSE(has_gpu_render_node(dir_));
  node("card0");  // a display controller alone renders nothing
  EXPECT_FALSE(has_gpu_render_node(dir_));
  node("renderD128");
  EXPECT_TRUE(has_gpu_render_node(dir_));
  EXPECT_FALSE(has_gpu_render_node(dir_ / "absent"));
}

TEST_F(Rendering, CpuDrawingOnlyWithoutAGraphicsDevice) {
  node("renderD128");
  prefer_cpu_rendering_without_gpu(dir_);
  EXPECT_EQ(var(), "(unset)");

  prefer_cpu_rendering_without_gpu(dir_ / "absent");
  EXPECT_EQ(var(), "1");
}

TEST_F(Rendering, TheUsersOwnChoiceStands) {
  ::setenv(kVar, "0", 1);
  prefer_cpu_rendering_without_gpu(dir_ / "absent");
  EXPECT_EQ(var(), "0");
}

}  // namespace
}  // namespace quorvane::shell
