#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::shell {

struct ExecutablePath {
  std::filesystem::path path;  // empty when error != 0
  int error = 0;               // the system's error number
  std::string message;         // the system's text for it
};

// Full path of the running executable, as the system reports it.
ExecutablePath executable_path();

// The folder that holds the executable; nothing when the system can't tell.
std::optional<std::filesystem::path> resource_dir();

// Per-user data folder named by the bundle identifier ($XDG_DATA_HOME/<id>).
std::filesystem::path app_data_dir(std::string_view identifier);

// The user's runtime folder ($XDG_RUNTIME_DIR), only when it really is one: an
// absolute path of a folder of this user's own that nobody else may enter (mode
// 0700). Nothing otherwise; there is no fallback, for no other folder is one.
std::optional<std::filesystem::path> user_runtime_dir();

// Per-user cache folder named by the bundle identifier ($XDG_CACHE_HOME/<id>, else
// ~/.cache/<id>); empty when neither is known.
std::filesystem::path app_cache_dir(std::string_view identifier);

}  // namespace quorvane::shell
