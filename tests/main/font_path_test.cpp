/*
 * Tests resolve_font_path, which takes an optional program folder and returns the canonical path
 * of assets/NotoSerifSC-Regular.ttf inside it. It returns an empty string when the folder or font
 * is missing, when the font name is a directory, or when a link is dangling. Other tests check
 * that setup_font_path, and setup_app through the shell's resource_dir, store that result for
 * font_path(). Each test works in a temporary folder named after the process id and the test,
 * removed before and after.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "quorvane/main/font_path.hpp"
#include "quorvane/main/setup_app.hpp"

namespace fs = std::filesystem;

namespace quorvane::main {
namespace {

class FontPath : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs apart, and remove_all clears anything left
    // by an earlier crash.
    root_ = fs::temp_directory_path() / ("qv-font-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "real" / "assets");
  }
  void TearDown() override { fs::remove_all(root_); }
  // The contents are never parsed; only the file's existence and type matter.
  void put_font(const fs::path& dir) { std::ofstream(dir / "assets" / "NotoSerifSC-Regular.ttf") << "ttf"; }
  fs::path root_;
};

TEST_F(FontPath, PresentFontGivesItsCanonicalPath) {
  put_font(root_ / "real");
  // The input holds "." and "assets/..", which both fold back to real, and the result keeps none
  // of them.
  auto path = resolve_font_path(root_ / "real" / "." / "assets" / "..");
  EXPECT_EQ(path, fs::canonical(root_ / "real" / "assets" / "NotoSerifSC-Regular.ttf").string());
  EXPECT_EQ(path.front(), '/');
  EXPECT_TRUE(path.ends_with("/assets/NotoSerifSC-Regular.ttf"));
  EXPECT_EQ(path.find("/./"), std::string::npos);
  EXPECT_EQ(path.find("/../"), std::string::npos);
}

TEST_F(FontPath, MissingFontOrFolderLeavesItEmpty) {
  EXPECT_EQ(resolve_font_path(root_ / "real"), "");
  EXPECT_EQ(resolve_font_path(root_ / "nowhere"), "");
  EXPECT_EQ(resolve_font_path(std::nullopt), "");
  // A directory in the font's place gives an empty result.
  fs::create_directories(root_ / "real" / "assets" / "NotoSerifSC-Regular.ttf");  // a folder, not a font
  EXPECT_EQ(resolve_font_path(root_ / "real"), "");
}

TEST_F(FontPath, ProgramFolderReachedThroughALinkNamesTheRealFile) {
  put_font(root_ / "real");
  fs::create_directory_symlink(root_ / "real", root_ / "linked");
  auto path = resolve_font_path(root_ / "linked");
  EXPECT_EQ(path, fs::canonical(root_ / "real" / "assets" / "NotoSerifSC-Regular.ttf").string());
  EXPECT_EQ(path.find("linked"), std::string::npos);
}

TEST_F(FontPath, FontFileThatIsALinkResolvesToItsTarget) {
  fs::create_directories(root_ / "store");
  std::ofstream(root_ / "store" / "font.ttf") << "ttf";
  // The font name is a link to a file elsewhere, and the result names the target. Once the target
  // is removed, the dangling link gives an empty result.
  fs::create_symlink(root_ / "store" / "font.ttf", root_ / "real" / "assets" / "NotoSerifSC-Regular.ttf");
  EXPECT_EQ(resolve_font_path(root_ / "real"), fs::canonical(root_ / "store" / "font.ttf").string());
  fs::remove(root_ / "store" / "font.ttf");  // dangling link
  EXPECT_EQ(resolve_font_path(root_ / "real"), "");
}

TEST_F(FontPath, SetupStoresTheResolvedPathProcessWide) {
  put_font(root_ / "real");
  setup_font_path(root_ / "real");
  EXPECT_EQ(font_path(), resolve_font_path(root_ / "real"));
  // A second setup replaces the stored path, even with an empty one.
  setup_font_path(root_ / "nowhere");
  EXPECT_EQ(font_path(), "");
}

// A shell App that reports a fixed resource directory, a default context and an empty data
// directory.
class FakeApp : public shell::App {
 public:
  explicit FakeApp(std::optional<fs::path> dir) : dir_(std::move(dir)) {}
  const shell::AppContext& context() const override { return context_; }
  std::optional<fs::path> resource_dir() const override { return dir_; }
  fs::path app_data_dir() const override { return {}; }

 private:
  std::optional<fs::path> dir_;
  shell::AppContext context_;
};

TEST_F(FontPath, SetupAppAsksTheShellForTheResourceDirectory) {
  put_font(root_ / "real");
  FakeApp app(root_ / "real");
  // setup_app takes the font folder from resource_dir. A nullopt directory clears the stored font
  // path.
  setup_app(app);
  EXPECT_EQ(font_path(), fs::canonical(root_ / "real" / "assets" / "NotoSerifSC-Regular.ttf").string());
  FakeApp no_dir(std::nullopt);
  setup_app(no_dir);
  EXPECT_EQ(font_path(), "");
}

}  // namespace
}  // namespace quorvane::main
