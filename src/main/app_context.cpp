#include "quorvane/main/app_context.hpp"

#include "quorvane/main/asset_table.hpp"

#ifndef QV_DEV_SERVER
#define QV_DEV_SERVER 0
#endif

namespace quorvane::main {

shell::AppContext build_app_context() {
  shell::AppContext ctx;
  ctx.package = {"Quorvane客户端2024", "1.0.0", "Quorvane客户端 2024"};

  shell::WindowConfig main_window;
  main_window.label = "main";
  main_window.url = "index.html";
  main_window.title = "Quorvane客户端 2024";
  main_window.width = 1280.0;
  main_window.height = 800.0;
  ctx.windows = {main_window};

  ctx.identifier = bundle_identifier;
  ctx.icon_files = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};
  ctx.window_icon = window_icon();

  // The page reads config.json beside the program; Documents, where the form
  // and the sealed file go, is its own, and the form is shown from there;
  // beyond them it reaches only what the user picks for a backup, a restore or
  // an export.
  ctx.scopes.fs_allow = {"$DOCUMENT/**"};
  ctx.scopes.fs_read_allow = {"$RESOURCE/**"};
  ctx.scopes.asset_protocol_allow = {"$DOCUMENT/**"};
  ctx.scopes.http_allow = {"http://*", "https://*"};
  // Anchored: only web URLs and PDF files go to the system's handler.
  ctx.scopes.shell_open = R"(^(https?://.+|.+\.[pP][dD][fF])$)";

  ctx.build.dist_dir = "../dist";
  ctx.build.dev_url = "http://localhost:1420";
  ctx.build.use_dev_server = QV_DEV_SERVER != 0;

  ctx.assets = [](std::string_view path) { return serve_asset(embedded_assets(), path); };
  return ctx;
}

}  // namespace quorvane::main
