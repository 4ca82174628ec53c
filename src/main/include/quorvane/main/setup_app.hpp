#pragma once
#include "quorvane/shell/application.hpp"

namespace quorvane::main {

// The setup callback: called once after the window exists and before the
// event loop; resolves the PDF font into font_path. Never fails start-up.
void setup_app(shell::App& app);

}  // namespace quorvane::main
