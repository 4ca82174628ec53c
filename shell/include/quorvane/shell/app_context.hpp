#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::shell {

struct PackageInfo {
  std::string product_name;
  std::string version;
  std::string description;
};

enum class TitleBarStyle { Visible, Transparent, Overlay };

// A window of the application. Defaults are the shell's own.
struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";  // an embedded asset
  std::string title;
  double width = 800.0;
  double height = 600.0;
  std::optional<double> x, y;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<std::string> user_agent;
  bool file_drop_enabled = true;
  bool center = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool focus = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> theme;  // follows the system when unset
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
};

struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> rgba;  // width * height * 4 bytes
};

// Allow and deny lists of the services offered to page scripts. Path patterns
// are globs over the target a path resolves to (links and ".." followed); one
// may start with "$RESOURCE" (the resource folder) or "$DOCUMENT" (the user's
// Documents folder). Besides them the page's file calls reach exactly the paths
// the user picked in an open dialog (to read) or a save dialog (to write) of
// this run.
struct Scopes {
  std::vector<std::string> fs_allow, fs_deny;  // file calls: read and written / refused
  std::vector<std::string> fs_read_allow;      // file calls: read only (exists, read)
  std::vector<std::string> asset_protocol_allow, asset_protocol_deny;  // local-file URLs: read
  std::vector<std::string> http_allow;                     // URL patterns
  std::string shell_open;                                  // ECMAScript regex, whole text must match
};

struct BuildConfig {
  std::string dist_dir;         // where the front end was built, relative to the native sources
  std::string dev_url;          // development server
  bool use_dev_server = false;  // release builds serve only embedded assets
};

struct Asset {
  std::string key;  // the table key that answered, e.g. "/index.html"
  std::vector<std::uint8_t> bytes;
  std::string content_type;
};

// Answers a request path of the custom scheme, or nothing when no asset fits.
using AssetResolver = std::function<std::optional<Asset>(std::string_view url_path)>;

struct AppContext {
  PackageInfo package;
  std::vector<WindowConfig> windows;
  std::string identifier;               // names the application data directory
  std::vector<std::string> icon_files;  // build inputs
  Icon window_icon;
  Scopes scopes;
  BuildConfig build;
  AssetResolver assets;
};

}  // namespace quorvane::shell
