/*
 * Answers the folder that holds the running executable, as UTF-8 text; a failure to locate the
 * executable comes back as the system's message, not as an exception.
 */
#include "quorvane/main/app_dir.hpp"

#include <stdexcept>

#include "quorvane/text/utf8.hpp"
#include "quorvane/shell/paths.hpp"

namespace quorvane::main {

std::string app_dir() {
  auto exe = shell::executable_path();
  if (exe.error != 0) return exe.message + " (os error " + std::to_string(exe.error) + ")";
  // A path that is its own parent, such as "/", has no folder and throws.
  if (!exe.path.has_parent_path() || exe.path.parent_path() == exe.path)
    throw std::runtime_error("the executable's path " + exe.path.string() + " has no folder");
  // Paths are bytes on Linux; the answer is text.
  return text::to_valid_utf8(exe.path.parent_path().string());
}

}  // namespace quorvane::main
