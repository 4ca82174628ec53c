/*
 * Keeps the canonical path of the PDF font in one process-wide string: setup_font_path resolves
 * and stores it at start-up, and font_path reads it afterwards. Any failed check leaves the path
 * empty instead of failing.
 */
#include "quorvane/main/font_path.hpp"

#include "quorvane/text/utf8.hpp"

#include <cstdlib>
#include <fstream>
#include <memory>

namespace quorvane::main {

namespace {
std::string& font_path_storage() {
  // A function-local static is constructed on first use, so it never depends on the order in which
  // other files are initialised.
  static std::string value;
  return value;
}
}  // namespace

const std::string& font_path() { return font_path_storage(); }

std::string resolve_font_path(const std::optional<std::filesystem::path>& resource_dir) {
  if (!resource_dir) return {};
  std::filesystem::path font = *resource_dir / "assets" / "NotoSerifSC-Regular.ttf";
  // realpath: absolute, every link and dot resolved, and the file must exist.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(font.c_str(), nullptr), &std::free);
  // A null result means the file is missing or a component of its path cannot be resolved.
  if (!real) return {};
  std::filesystem::path resolved(real.get());
  std::error_code ec;
  if (!std::filesystem::is_regular_file(resolved, ec)) return {};
  // Opening the file confirms that it can actually be read, not only that it exists.
  if (!std::ifstream(resolved, std::ios::binary)) return {};
  std::string path_text = resolved.string();
  if (!text::is_valid_utf8(path_text)) return {};  // the path must be Unicode text
  return path_text;
}

void setup_font_path(const std::optional<std::filesystem::path>& resource_dir) {
  font_path_storage() = resolve_font_path(resource_dir);
}

}  // namespace quorvane::main
