/*
 * Sets WebKit's CPU rendering variable when the DRI directory holds no render node, and leaves
 * alone a value already set.
 */
#include "gtk/rendering.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

namespace quorvane::shell {
namespace {

constexpr const char* kCpuRendering = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

}  // namespace

bool has_gpu_render_node(const std::filesystem::path& dri_dir) {
  std::error_code ec;
  // Any error, such as a missing directory, ends the scan and counts as no GPU.
  for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

void prefer_cpu_rendering_without_gpu(const std::filesystem::path& dri_dir) {
  if (std::getenv(kCpuRendering) != nullptr) return;
  if (!has_gpu_render_node(dri_dir)) ::setenv(kCpuRendering, "1", 0);
}

}  // namespace quorvane::shell
