/*
 * Finds where the running program lives and the per-user folders the shell keeps its data, cache
 * and runtime files in. It reads /proc for the executable and the XDG variables for the folders,
 * falling back to HOME or the temp folder. resource_dir builds on executable_path; the other
 * functions read only the environment and, for the runtime folder, its stat.
 */
#include "quorvane/shell/paths.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace quorvane::shell {

// readlink adds no NUL and cuts a long target short without saying so, so a result that fills the
// whole buffer may be cut: the buffer doubles (256, 512, ...) until the link fits with room to
// spare. A failure comes back as errno and its text, not thrown.
ExecutablePath executable_path() {
  std::string buf(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) {
      int err = errno;
      return {{}, err, std::strerror(err)};
    }
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return {std::filesystem::path(buf), 0, {}};
    }
    buf.resize(buf.size() * 2);
  }
}

// None when the executable's path could not be read or has no parent folder.
std::optional<std::filesystem::path> resource_dir() {
  auto exe = executable_path();
  if (exe.error != 0 || !exe.path.has_parent_path()) return std::nullopt;
  return exe.path.parent_path();
}

// A relative XDG_DATA_HOME is passed over; with HOME=/home/u and no XDG_DATA_HOME, identifier "x"
// gives /home/u/.local/share/x.
std::filesystem::path app_data_dir(std::string_view identifier) {
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::filesystem::path(home) / ".local" / "share";
  } else {
    base = std::filesystem::temp_directory_path();
  }
  return base / std::string(identifier);
}

std::optional<std::filesystem::path> user_runtime_dir() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (!xdg || *xdg != '/' || ::stat(xdg, &st) != 0) return std::nullopt;
  // Only an existing directory owned by the effective user with mode exactly 0700 is taken;
  // anything else gives none.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 0777) != 0700) return std::nullopt;
  return std::filesystem::path(xdg);
}

std::filesystem::path app_cache_dir(std::string_view identifier) {
  // A relative XDG_CACHE_HOME is to be ignored.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
    return std::filesystem::path(xdg) / std::string(identifier);
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return std::filesystem::path(home) / ".cache" / std::string(identifier);
  // An empty path when neither variable names an absolute folder.
  return {};
}

}  // namespace quorvane::shell
