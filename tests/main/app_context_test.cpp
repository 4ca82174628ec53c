/*
 * Checks the values that build_app_context fills in. These are the single main window, the
 * package, bundle identifier and window icon, the build settings, the embedded asset lookup, and
 * the permission scopes. Each test builds its own context and compares it with fixed expectations.
 */
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "quorvane/main/app_context.hpp"

namespace quorvane::main {
namespace {

TEST(AppContext, OneMainWindowThatDiffersFromTheDefaultOnlyInLabelPageTitleAndSize) {
  auto ctx = build_app_context();
  ASSERT_EQ(ctx.windows.size(), 1u);
  const auto& w = ctx.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Quorvane客户端 2024");
  EXPECT_EQ(w.width, 1280.0);
  EXPECT_EQ(w.height, 800.0);

  // Not set: the system places the window, no size limits, the web view's own user agent,
  // the system theme.
  EXPECT_EQ(w.x, std::nullopt);
  EXPECT_EQ(w.y, std::nullopt);
  EXPECT_EQ(w.min_width, std::nullopt);
  EXPECT_EQ(w.min_height, std::nullopt);
  EXPECT_EQ(w.max_width, std::nullopt);
  EXPECT_EQ(w.max_height, std::nullopt);
  EXPECT_EQ(w.user_agent, std::nullopt);
  EXPECT_EQ(w.theme, std::nullopt);
  EXPECT_EQ(w.tabbing_identifier, std::nullopt);
  EXPECT_EQ(w.additional_browser_args, std::nullopt);
  // Each flag is paired with the value read from the window and the value it should have, so one
  // loop checks all of them. The name is streamed into the failure message so a mismatch says
  // which flag it was.
  const struct {
    const char* name;
    bool value;
    bool expected;
  } flags[] = {
      {"fileDropEnabled", w.file_drop_enabled, true}, {"center", w.center, false},
      {"resizable", w.resizable, true},               {"maximizable", w.maximizable, true},
      {"minimizable", w.minimizable, true},           {"closable", w.closable, true},
      {"fullscreen", w.fullscreen, false},            {"focus", w.focus, true},
      {"transparent", w.transparent, false},          {"maximized", w.maximized, false},
      {"visible", w.visible, true},                   {"decorations", w.decorations, true},
      {"alwaysOnTop", w.always_on_top, false},        {"contentProtected", w.content_protected, false},
      {"skipTaskbar", w.skip_taskbar, false},         {"hiddenTitle", w.hidden_title, false},
      {"acceptFirstMouse", w.accept_first_mouse, false},
  };
  for (const auto& f : flags) EXPECT_EQ(f.value, f.expected) << f.name;
  EXPECT_EQ(w.title_bar_style, shell::TitleBarStyle::Visible);
}

TEST(AppContext, PackageBundleAndIcon) {
  auto ctx = build_app_context();
  EXPECT_EQ(ctx.package.product_name, "Quorvane客户端2024");
  EXPECT_EQ(ctx.package.version, "1.0.0");
  EXPECT_EQ(ctx.package.description, "Quorvane客户端 2024");
  EXPECT_EQ(ctx.identifier, "velmora-2024");
  EXPECT_EQ(ctx.window_icon.width, 32u);
  EXPECT_EQ(ctx.window_icon.height, 32u);
  // A 32 by 32 icon at 4 bytes per RGBA pixel takes 32 × 32 × 4 = 4096 bytes.
  EXPECT_EQ(ctx.window_icon.rgba.size(), 4096u);
  bool opaque = false;
  // Starting at index 3 and stepping by 4 visits only the alpha byte of each pixel, and one fully
  // opaque pixel is enough to pass.
  for (std::size_t i = 3; i < ctx.window_icon.rgba.size(); i += 4) opaque |= ctx.window_icon.rgba[i] == 255;
  EXPECT_TRUE(opaque) << "the icon has visible pixels";
  EXPECT_EQ(ctx.icon_files.size(), 5u);
  EXPECT_EQ(ctx.icon_files, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                      "icons/icon.icns", "icons/icon.ico"}));
  EXPECT_EQ(ctx.build.dist_dir, "../dist");
  EXPECT_FALSE(ctx.build.use_dev_server);
  // The dev URL is kept even though use_dev_server is false, so it is present but unused by the
  // build.
  EXPECT_EQ(ctx.build.dev_url, "http://localhost:1420");
  ASSERT_TRUE(static_cast<bool>(ctx.assets));
  // The asset lookup turns the root path "/" into the "/index.html" entry.
  auto page = ctx.assets("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->key, "/index.html");
}

TEST(AppContext, SystemHandlerOpensOnlyWebUrlsAndPdfFiles) {
  auto ctx = build_app_context();
  std::regex scope(ctx.scopes.shell_open, std::regex::ECMAScript);
  struct Case {
    const char* text;
    bool allowed;
  } cases[] = {
      {"https://example.org/policy", true},
      {"http://127.0.0.1:8080/x", true},
      {"/home/u/Documents/110101199001011234.pdf", true},
      {"/home/u/Documents/A.PDF", true},
      {"pdfx.sh", false},
      {"/usr/bin/pdftotext", false},
      {"/tmp/x.pdf.sh", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)//http://", false},
      {"ftp://example.org/a.pdf.exe", false},
      {"http://", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(std::regex_match(c.text, scope), c.allowed) << c.text;
}

TEST(AppContext, FilesOnlyInTheResourceAndDocumentsFoldersAndEveryWebUrl) {
  auto ctx = build_app_context();
  EXPECT_EQ(ctx.scopes.fs_allow, (std::vector<std::string>{"$DOCUMENT/**"}));
  EXPECT_EQ(ctx.scopes.fs_read_allow, (std::vector<std::string>{"$RESOURCE/**"}));
  EXPECT_EQ(ctx.scopes.asset_protocol_allow, (std::vector<std::string>{"$DOCUMENT/**"}));
  EXPECT_TRUE(ctx.scopes.fs_deny.empty());
  EXPECT_TRUE(ctx.scopes.asset_protocol_deny.empty());
  // Any http or https URL may be fetched.
  EXPECT_EQ(ctx.scopes.http_allow, (std::vector<std::string>{"http://*", "https://*"}));
}

}  // namespace
}  // namespace quorvane::main
