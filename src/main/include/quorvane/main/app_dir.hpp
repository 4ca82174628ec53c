#pragma once
#include <string>

namespace quorvane::main {

// Folder of the running executable, or the system's error text.
std::string app_dir();

}  // namespace quorvane::main
