#pragma once

namespace quorvane::main {

// The process entry: assembles the application and runs it until the window
// closes. Returns the exit status; a failure to build or run is written to
// standard error and gives a non-zero status.
// The only argument read is "--automation" (driven by WebKitWebDriver).
int run_application(int argc, char** argv);

}  // namespace quorvane::main
