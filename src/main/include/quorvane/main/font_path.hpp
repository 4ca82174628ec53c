#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace quorvane::main {

// Canonical path of the PDF font, or empty when it could not be resolved.
// Written once before any command runs; read from any thread afterwards.
const std::string& font_path();

// The canonical path of "assets/NotoSerifSC-Regular.ttf" under the resource
// directory: absolute, links and dots resolved; empty when it isn't a file.
std::string resolve_font_path(const std::optional<std::filesystem::path>& resource_dir);

// Resolves "assets/NotoSerifSC-Regular.ttf" under the resource directory into
// font_path; leaves it empty on any failure.
void setup_font_path(const std::optional<std::filesystem::path>& resource_dir);

}  // namespace quorvane::main
