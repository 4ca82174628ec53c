#pragma once
// The WebKitGTK side of Application; only the backend's sources include it.
#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bridge_parts.hpp"
#include "common/dialog_script.hpp"
#include "common/file_service.hpp"
#include "common/ordered_executor.hpp"
#include "common/page_restarts.hpp"
#include "common/scope.hpp"
#include "common/single_instance.hpp"
#include "quorvane/shell/application.hpp"

namespace quorvane::shell {

inline constexpr std::string_view kAppScheme = "quorvane";
inline constexpr std::string_view kAppOrigin = "quorvane://app";
inline constexpr std::string_view kCloseRequestedEvent = "shell://close-requested";

struct Application::Impl final : App {
  Setup setup;
  std::vector<std::unique_ptr<Plugin>> plugins;
  CommandHandler command_handler;
  std::string key;        // this run's bridge key
  std::string file_host;  // this run's host of local-file URLs

  AppContext ctx;
  RunOptions options;
  std::filesystem::path data_dir;
  std::filesystem::path documents;
  std::string page_origin;  // the only origin whose messages the bridge accepts
  std::unique_ptr<FileService> files;      // the page's file calls
  std::unique_ptr<PathScope> local_files;  // what local-file URLs may show
  std::unique_ptr<DialogScript> dialog_script;
  std::optional<std::filesystem::path> runtime_dir;  // the user's, when there is one
  std::unique_ptr<SingleInstance> instance;           // held for the whole run
  guint present_source = 0;                           // watches its socket

  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* web_context = nullptr;
  WebKitUserContentManager* content_manager = nullptr;
  // All of the shell's work away from the window: the reader of the page's messages,
  // the page's file calls (in order per path), its HTTP requests, local-file URLs and
  // the admission of a dialog's picks.
  OrderedExecutor work;
  MessageParts message_parts;   // the message reader's only
  AnswerParts answer_parts;     // the main thread's only
  int close_handlers = 0;   // close-request listeners of the current page
  bool close_allowed = false;
  std::string start_uri;    // where the page starts, at start-up and after its process died
  unsigned page_generation = 0;  // counts the page's processes: a dead one's messages are dropped
  PageRestarts page_restarts;

  // App
  const AppContext& context() const override { return ctx; }
  std::optional<std::filesystem::path> resource_dir() const override;
  std::filesystem::path app_data_dir() const override { return data_dir; }

  RunResult run();
  // application.cpp: a start that found another one running for the data folder.
  RunResult leave_to_the_running_instance();
  // Watches the instance's socket for later starts (again, once it was made anew).
  void listen_for_later_starts();
  // A start that ends before its window: tells the user why, status 1.
  RunResult end_with_dialog(const std::string& message, GtkMessageType type, std::string why);

  // bridge.cpp
  void install_bridge();
  void emit_to_page(const std::string& event, const Json& payload);
  void route(std::string name, Json args, Invocation::Answer answer);
  // bridge.cpp: a new document has no use for the parts of the old one's messages and answers.
  void forget_parts();

  // schemes.cpp
  void register_schemes();

  // window.cpp
  void create_window(const WindowConfig& config);
  // The web process ended: forget the dead page, tell the plug-ins, start the page again.
  void page_gone(std::string_view why);
  void request_close();
  bool present_window();  // false when there is no window to present
  void open_with_system(const std::string& target, std::string* error);

  // services.cpp: the "shell|..." names
  void service(const std::string& operation, Invocation invocation);

  // dialogs.cpp
  void dialog_open(Invocation invocation, bool save);
  void dialog_confirm(Invocation invocation);
  void dialog_message(Invocation invocation);
};

}  // namespace quorvane::shell
