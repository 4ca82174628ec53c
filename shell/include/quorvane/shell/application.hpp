#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvane/shell/app_context.hpp"
#include "quorvane/shell/invocation.hpp"
#include "quorvane/shell/plugin.hpp"

namespace quorvane::shell {

// What the setup callback may ask of the running application.
class App {
 public:
  virtual ~App() = default;
  virtual const AppContext& context() const = 0;
  virtual std::optional<std::filesystem::path> resource_dir() const = 0;
  virtual std::filesystem::path app_data_dir() const = 0;
};

struct RunOptions {
  bool automation = false;  // let WebKitWebDriver drive the window
};

struct RunResult {
  int exit_code = 0;
  std::string error;  // empty when the application ran
  bool ok() const { return error.empty(); }
};

// Builds the application and runs its event loop on the calling (main) thread.
class Application {
 public:
  using Setup = std::function<void(App&)>;

  Application();  // the shell's defaults, with a fresh per-run bridge key
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  Application& setup(Setup callback);
  // Throws std::invalid_argument when a plug-in of that name is already registered.
  Application& plugin(std::unique_ptr<Plugin> plugin);
  Application& command_handler(CommandHandler handler);

  // Returns when the event loop ends; error says why it could not run.
  RunResult run(AppContext context, const RunOptions& options = {});

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorvane::shell
