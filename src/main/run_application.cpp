/*
 * Starts the program by setting up signal handling and the file size limit and reading its one
 * known flag. It then builds the shell application in a fixed order and runs it. Any failure is
 * printed to standard error and ends with a nonzero exit status.
 */
#include "quorvane/main/run_application.hpp"

#include <iostream>
#include <string>
#include <string_view>

#include "quorvane/main/app_context.hpp"
#include "quorvane/main/dispatcher.hpp"
#include "quorvane/main/process_signals.hpp"
#include "quorvane/main/setup_app.hpp"
#include "quorvane/shell/application.hpp"
#include "quorvane/shell/store.hpp"

namespace quorvane::main {

int run_application(int argc, char** argv) {
  set_process_signals();
  // Failing to raise the limit is only reported, and start-up goes on.
  if (const std::string warning = raise_file_size_limit(); !warning.empty()) std::cerr << warning << '\n';
  shell::RunOptions options;
  for (int i = 1; i < argc; ++i) {
    // Every other argument is ignored here.
    if (std::string_view(argv[i]) == "--automation") options.automation = true;
  }
  try {
    shell::Application app;                                          // 1. defaults and a fresh bridge key
    app.setup(setup_app);                                            // 2. font_path
    app.plugin(std::make_unique<shell::StorePlugin>());              // 3. the store plug-in
    app.command_handler(dispatch_command);                           // 4. named commands
    shell::AppContext context = build_app_context();                 // 5. the application context
    shell::RunResult result = app.run(std::move(context), options);  // 6. run
    if (!result.ok()) {
      std::cerr << "quorvane: the application could not run: " << result.error << '\n';
      // A failed run that carries exit code 0 still exits with 1, so the failure shows in the
      // status.
      return result.exit_code != 0 ? result.exit_code : 1;
    }
    return result.exit_code;
  } catch (const std::exception& e) {
    std::cerr << "quorvane: the application could not be built: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace quorvane::main
