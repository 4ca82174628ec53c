/*
 * Builds and runs the GTK shell. The Application builder collects a setup callback, plug-ins and a
 * command handler, and run() hands the context to Impl::run. Impl::run opens the display, prepares
 * file scopes, and takes the single-instance lock before anything touches the data folder. It then
 * gives each plug-in the folder check, creates the web context, bridge and window, and serves
 * later starts from the GLib loop until gtk_main ends. A start that finds the lock held asks the
 * running one to present its window, or else ends with a dialog.
 */
#include <glib-unix.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <system_error>

#include "common/bridge_message.hpp"
#include "common/paths_service.hpp"
#include "gtk/rendering.hpp"
#include "gtk/wkg_app.hpp"
#include "quorvane/shell/paths.hpp"

namespace quorvane::shell {

Application::Application() : impl_(std::make_unique<Impl>()) {
  impl_->key = make_bridge_key();
  // A second key, separate from the bridge key, cut to its first 32 characters so that it fits as
  // the host of local file URLs.
  impl_->file_host = make_bridge_key().substr(0, 32);  // a host name label holds at most 63
}

Application::~Application() = default;

Application& Application::setup(Setup callback) {
  impl_->setup = std::move(callback);
  return *this;
}

Application& Application::plugin(std::unique_ptr<Plugin> plugin) {
  for (const auto& p : impl_->plugins) {
    if (p->name() == plugin->name()) throw std::invalid_argument("plug-in " + std::string(plugin->name()) + " is already registered");
  }
  // route() sends the target "shell" to the shell's own service and matches no plug-in to an empty
  // target, so either name could never be reached.
  if (plugin->name() == "shell" || plugin->name().empty()) throw std::invalid_argument("plug-in name is reserved");
  impl_->plugins.push_back(std::move(plugin));
  return *this;
}

Application& Application::command_handler(CommandHandler handler) {
  impl_->command_handler = std::move(handler);
  return *this;
}

RunResult Application::run(AppContext context, const RunOptions& options) {
  impl_->ctx = std::move(context);
  impl_->options = options;
  // Anything thrown while running becomes exit code 1 with the exception's text as the reason.
  try {
    return impl_->run();
  } catch (const std::exception& e) {
    return {1, e.what()};
  }
}

std::optional<std::filesystem::path> Application::Impl::resource_dir() const { return shell::resource_dir(); }

namespace {

// What a second start tells the user when the running one does not come forward.
constexpr const char* kAlreadyRunning = "程序已在运行。";
// The running instance has this long to connect and answer before the later start shows its own
// dialog.
constexpr auto kPresentPatience = std::chrono::seconds(5);

// How often the socket's place is looked at, well within a later start's patience.
constexpr guint kSocketWatchSeconds = 1;

// Called each time the listening socket becomes readable. Returning CONTINUE keeps the watch for
// the next later start.
gboolean on_present_request(gint, GIOCondition, gpointer user) {
  auto* self = static_cast<Application::Impl*>(user);
  // Without a window to present the later start tells its user instead.
  self->instance->answer_one(self->present_window());
  return G_SOURCE_CONTINUE;
}

// A socket deleted or replaced while the program runs is made again.
gboolean on_socket_watch(gpointer user) {
  auto* self = static_cast<Application::Impl*>(user);
  // On true the old descriptor is already closed, so the GLib watch on it must be swapped for one
  // on the new descriptor.
  if (self->instance->listen_again_if_lost()) self->listen_for_later_starts();
  return G_SOURCE_CONTINUE;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer user) {
  auto* self = static_cast<Application::Impl*>(user);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->ctx.package.product_name.c_str());
  // Parts missing from the version stay 0; for example, "2.1" gives 2.1.0.
  unsigned v[3] = {0, 0, 0};
  std::sscanf(self->ctx.package.version.c_str(), "%u.%u.%u", &v[0], &v[1], &v[2]);
  webkit_application_info_set_version(info, static_cast<guint64>(v[0]), static_cast<guint64>(v[1]),
                                      static_cast<guint64>(v[2]));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // Automation drives the shell's existing view instead of opening new ones.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer u) -> WebKitWebView* {
                     return static_cast<Application::Impl*>(u)->view;
                   }),
                   self);
}

}  // namespace

RunResult Application::Impl::run() {
  if (ctx.windows.empty()) return {1, "the application context has no window"};
  prefer_cpu_rendering_without_gpu();
  // Fails when no display can be opened. The reason names the DISPLAY value and suggests the
  // bundled binary under a virtual screen.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    std::string why = display && *display ? std::string("cannot open the display ") + display
                                          : std::string("no display (DISPLAY is not set)");
    return {1, why + "; to run without a screen use a virtual one: xvfb-run -a " +
                   (resource_dir() ? (*resource_dir() / "quorvane").string() : std::string("quorvane"))};
  }

  data_dir = shell::app_data_dir(ctx.identifier);
  documents = documents_dir(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS), g_get_home_dir());
  const ScopeRoots roots{resource_dir().value_or(std::filesystem::path()), documents};
  files = std::make_unique<FileService>(file_call_scope(ctx.scopes, roots));
  local_files = std::make_unique<PathScope>(local_file_scope(ctx.scopes, roots));
  if (const char* script = std::getenv("QV_DIALOG_SCRIPT"); script && *script) {
    const char* log = std::getenv("QV_DIALOG_LOG");
    dialog_script = std::make_unique<DialogScript>(script, log ? log : "");
  }
  // The one origin whose page may call the bridge or receive events, and the allow list for the
  // injected bridge script.
  page_origin = ctx.build.use_dev_server ? std::string(uri_origin(ctx.build.dev_url)) : std::string(kAppOrigin);

  // Before anything touches the data folder: one program per folder.
  runtime_dir = user_runtime_dir();
  try {
    // A system_error means the folder could not be made, opened or locked at all, which ends the
    // run with an error dialog.
    instance = SingleInstance::acquire(data_dir, runtime_dir);
  } catch (const std::system_error& e) {
    return end_with_dialog("无法锁定数据文件夹“" + data_dir.string() + "”：" + e.code().message(), GTK_MESSAGE_ERROR,
                           e.what());
  }
  // A null instance means another process holds a lock on this folder.
  if (!instance) return leave_to_the_running_instance();

  // Moved or removed while running, the folder's path may soon name a later start's folder.
  const DataFolderCheck in_place = [this] {
    // Thrown before any write: StoreFile::save calls its check first, so a moved folder is refused
    // rather than written into.
    if (!instance->holds_the_folder_at_its_path())
      throw std::runtime_error(data_dir.string() +
                               ": the data folder was moved or removed while the program ran; nothing was written there");
  };
  for (auto& p : plugins) {
    // The check is handed over before initialize, so every store a plug-in opens afterwards
    // carries it.
    p->check_data_folder_with(in_place);
    p->initialize(ctx);
  }

  // Local storage and caches survive restarts in the application's own folder, private to
  // the user like the folder itself (the web view would make them readable by all).
  const std::string webview_dir = (data_dir / "webview").string();
  const std::string cache_dir = (data_dir / "webview" / "cache").string();
  // 0700 keeps the web view's storage private to the user.
  g_mkdir_with_parents(cache_dir.c_str(), 0700);  // when that fails, the web view says why
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", webview_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  // The web context keeps its own reference to the manager.
  g_object_unref(data_manager);
  register_schemes();
  if (options.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  content_manager = webkit_user_content_manager_new();
  install_bridge();

  // The window exists before listening starts, so present_window has something to present.
  create_window(ctx.windows.front());
  listen_for_later_starts();
  g_timeout_add_seconds(kSocketWatchSeconds, on_socket_watch, this);

  if (setup) setup(*this);

  // Blocks until the loop quits; present requests and socket checks are served from here.
  gtk_main();

  // The event loop ended without a page ending the process: the exit event.
  for (auto& p : plugins) p->on_exit();
  // Save failures from on_exit only reach stderr and do not change the exit code.
  return {0, {}};
}

void Application::Impl::listen_for_later_starts() {
  // With no usable socket the source stays 0, and no watch is added.
  if (present_source) g_source_remove(present_source);
  present_source = instance->listen_fd() >= 0
                       ? g_unix_fd_add(instance->listen_fd(), G_IO_IN, on_present_request, this)
                       : 0;
}

RunResult Application::Impl::leave_to_the_running_instance() {
  // True means the running instance presented its window, so this start exits quietly with code 0.
  if (ask_to_present(data_dir, kPresentPatience, runtime_dir)) return {0, {}};
  return end_with_dialog(kAlreadyRunning, GTK_MESSAGE_INFO,
                         "the program is already running for the data folder " + data_dir.string());
}

RunResult Application::Impl::end_with_dialog(const std::string& message, GtkMessageType type, std::string why) {
  const std::string& title = ctx.windows.front().title;
  // Set from QV_DIALOG_SCRIPT: the message goes to the script instead of a real dialog, and the
  // result is still exit code 1.
  if (dialog_script) {
    dialog_script->answer("message", {{"message", message},
                                      {"title", title},
                                      {"kind", type == GTK_MESSAGE_ERROR ? "error" : "info"}});
    return {1, std::move(why)};
  }
  // Passed through "%s" so that percent signs in the message are not read as format directives.
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return {1, std::move(why)};
}

}  // namespace quorvane::shell
