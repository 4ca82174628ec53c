#pragma once
#include "quorvane/shell/app_context.hpp"

namespace quorvane::main {

inline constexpr const char* bundle_identifier = "velmora-2024";

// The application context, rebuilt from constants at every start.
shell::AppContext build_app_context();

// The 32 x 32 RGBA window icon compiled into the program (4,096 bytes).
shell::Icon window_icon();

}  // namespace quorvane::main
