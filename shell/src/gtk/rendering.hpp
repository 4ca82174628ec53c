#pragma once
#include <filesystem>

namespace quorvane::shell {

// True when `dri_dir` holds a render node of a graphics device.
bool has_gpu_render_node(const std::filesystem::path& dri_dir);

// Without a graphics device, GL is drawn in software, where the web view's GPU rasterizer
// compiles its shaders again for every first frame: drawing with the CPU is then faster. This
// tells the web view (and the processes it starts) so, unless the user chose either way.
// Call before the first web view exists.
void prefer_cpu_rendering_without_gpu(const std::filesystem::path& dri_dir = "/dev/dri");

}  // namespace quorvane::shell
