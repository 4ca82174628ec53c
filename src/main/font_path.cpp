#include "quorvane/main/font_path.hpp"

#include <cstdlib>
#include <memory>

namespace quorvane::main {

namespace {
std::string& font_path_storage() {
  static std::string value;
  return value;
}
}  // namespace

const std::string& font_path() { return font_path_storage(); }

void setup_font_path(const std::optional<std::filesystem::path>& resource_dir) {
  if (!resource_dir) return;
  std::filesystem::path font = *resource_dir / "assets" / "NotoSerifSC-Regular.ttf";
  // realpath: absolute, every link and dot resolved, and the file must exist.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(font.c_str(), nullptr), &std::free);
  if (!real) return;
  std::filesystem::path resolved(real.get());
  if (!std::filesystem::is_regular_file(resolved)) return;
  font_path_storage() = resolved.string();
}

}  // namespace quorvane::main
