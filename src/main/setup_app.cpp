/*
 * Runs during application setup to point font lookup at the resource folder.
 */
#include "quorvane/main/setup_app.hpp"

#include "quorvane/main/font_path.hpp"

namespace quorvane::main {

void setup_app(shell::App& app) { setup_font_path(app.resource_dir()); }

}  // namespace quorvane::main
