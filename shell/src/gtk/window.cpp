/*
 * Builds the GTK window and its WebKit view from WindowConfig and connects the signals that tie
 * them to the Impl: closing, navigation, new-window links, alerts and web process ends. A delete
 * goes through on_delete, which leaves the choice to page close handlers unless close_allowed is
 * set. Destroying the window clears window and view and quits the GTK main loop. A committed load
 * or an ended web process resets close_handlers and drops pending parts. page_gone reloads
 * start_uri unless page_restarts refuses, and open_with_system sends links and paths allowed by
 * the shell_open scope to the desktop's default handler.
 */
#include <chrono>
#include <iostream>

#include "common/bridge_message.hpp"
#include "common/scope.hpp"
#include "gtk/wkg_app.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace quorvane::shell {

namespace {

// Returning FALSE lets GTK destroy the window; TRUE keeps it open while the page decides.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer user) {
  auto* self = static_cast<Application::Impl*>(user);
  // E.g. with close_handlers 2 and close_allowed false, the window stays and the page gets
  // kCloseRequestedEvent; once request_close has run, a delete closes at once.
  if (self->close_allowed || self->close_handlers <= 0) return FALSE;  // close now
  // A page handler decides; it asks the shell to close when nobody held it back.
  self->emit_to_page(std::string(kCloseRequestedEvent), nullptr);
  return TRUE;
}

void on_destroy(GtkWidget*, gpointer user) {
  auto* self = static_cast<Application::Impl*>(user);
  // Cleared so that later calls, such as present_window or page_gone, see that there is no window.
  self->window = nullptr;
  self->view = nullptr;
  // Quits the GTK main loop as the window goes.
  gtk_main_quit();
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer user) {
  // A new document has none of the old one's close handlers, nor its calls under way.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* self = static_cast<Application::Impl*>(user);
  // With close_handlers back at 0, a close goes through at once until the new page counts its
  // handlers in.
  self->close_handlers = 0;
  self->forget_parts();
}

void open_link(Application::Impl* self, WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  // A request with no URI, or an empty one, opens nothing.
  if (!uri || !*uri) return;
  std::string error;
  self->open_with_system(uri, &error);
  // A failure is only logged; the navigation stays with the system handler either way.
  if (!error.empty()) std::cerr << "quorvane: link not opened: " << error << '\n';
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer user) {
  // Other decisions, ordinary navigation included, fall through to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  // Links that target a new window go to the system's handler, never a second view.
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  open_link(static_cast<Application::Impl*>(user), webkit_navigation_policy_decision_get_navigation_action(nav));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer user) {
  open_link(static_cast<Application::Impl*>(user), action);
  // Returning null tells WebKit that no new view was made.
  return nullptr;
}

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer user) {
  // Only alerts are handled here; confirm, prompt and other script dialogs fall through to
  // WebKit's own handling.
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_ALERT) return FALSE;
  // The page's alert is a message dialog that the page does not wait for.
  auto* self = static_cast<Application::Impl*>(user);
  Json args = {{"message", webkit_script_dialog_get_message(dialog)}, {"kind", "info"}};
  // The answer callback does nothing, since nothing waits on an alert.
  self->dialog_message(Invocation("alert", std::move(args), [](bool, Json) {}));
  return TRUE;
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer user) {
  // Any reason other than a crash or the memory limit is logged as terminated.
  static_cast<Application::Impl*>(user)->page_gone(reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed"
                                                   : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                                       ? "out of memory"
                                                       : "terminated");
}

void set_icon(GtkWindow* window, const Icon& icon) {
  // The buffer must hold exactly width × height × 4 bytes, computed in size_t, e.g. 1024 for a
  // 16×16 icon; any other size or a zero dimension leaves the default icon.
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) return;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  // RGB with alpha, 8 bits a sample, and rows width × 4 bytes long.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  gtk_window_set_icon(window, pixbuf);
  // The pixbuf holds its own reference to bytes and the window its own to the pixbuf, so both
  // local references are dropped.
  g_object_unref(pixbuf);
  g_bytes_unref(bytes);
}

}  // namespace

// Creates the view first, then the window that contains it. It connects the signals and starts
// loading before the window is shown, and applies maximize, fullscreen, show and focus last.
void Application::Impl::create_window(const WindowConfig& config) {
  // is-controlled-by-automation is a construct-only property, so it is set here rather than
  // afterwards.
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                      content_manager, "is-controlled-by-automation",
                                      options.automation ? TRUE : FALSE, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  // Developer tools are enabled only for dev-server builds.
  webkit_settings_set_enable_developer_extras(settings, ctx.build.use_dev_server ? TRUE : FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());

  GtkWindow* w = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  window = GTK_WIDGET(w);
  gtk_window_set_title(w, config.hidden_title ? "" : config.title.c_str());
  gtk_window_set_default_size(w, static_cast<int>(config.width), static_cast<int>(config.height));
  // Hints are set only when some bound is given. A missing minimum becomes 0 and a missing maximum
  // G_MAXINT16, so a max width alone also caps the height at 32767.
  if (config.min_width || config.min_height || config.max_width || config.max_height) {
    GdkGeometry g{};
    int mask = 0;
    if (config.min_width || config.min_height) {
      g.min_width = static_cast<int>(config.min_width.value_or(0));
      g.min_height = static_cast<int>(config.min_height.value_or(0));
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_width || config.max_height) {
      g.max_width = static_cast<int>(config.max_width.value_or(G_MAXINT16));
      g.max_height = static_cast<int>(config.max_height.value_or(G_MAXINT16));
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(w, nullptr, &g, static_cast<GdkWindowHints>(mask));
  }
  if (config.center) {
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  } else if (config.x && config.y) {
    // A position needs both x and y, and center takes precedence over it.
    gtk_window_move(w, static_cast<int>(*config.x), static_cast<int>(*config.y));
  }
  gtk_window_set_resizable(w, config.resizable ? TRUE : FALSE);
  gtk_window_set_deletable(w, config.closable ? TRUE : FALSE);
  gtk_window_set_decorated(w, config.decorations ? TRUE : FALSE);
  gtk_window_set_keep_above(w, config.always_on_top ? TRUE : FALSE);
  gtk_window_set_skip_taskbar_hint(w, config.skip_taskbar ? TRUE : FALSE);
  gtk_window_set_accept_focus(w, TRUE);
  gtk_window_set_focus_on_map(w, config.focus ? TRUE : FALSE);
  // GTK 3 has no separate switches for the maximise and minimise buttons.
  if (config.theme) {
    // The preference is set on the default GtkSettings, so it applies to all of the process's GTK
    // widgets; any theme other than "dark" asks for light.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 *config.theme == "dark" ? TRUE : FALSE, nullptr);
  }
  if (config.transparent) {
    // The RGBA visual may be null when the screen has none; the view's background is cleared
    // either way.
    GdkScreen* screen = gtk_widget_get_screen(window);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, rgba);
    gtk_widget_set_app_paintable(window, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  set_icon(w, ctx.window_icon);

  gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(view));
  // Unsetting the drag destination keeps the view from accepting drops.
  if (!config.file_drop_enabled) gtk_drag_dest_unset(GTK_WIDGET(view));

  g_signal_connect(w, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(w, "destroy", G_CALLBACK(on_destroy), this);
  // The view's close signal comes from the page's window.close(); destroying the window then runs
  // on_destroy.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer u) {
                     auto* self = static_cast<Application::Impl*>(u);
                     if (self->window) gtk_widget_destroy(self->window);
                   }),
                   this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

  // Dev builds load dev_url; otherwise config.url is put under kAppOrigin, e.g. "index.html" gives
  // kAppOrigin + "/index.html". start_uri is kept for page_gone's reload.
  start_uri = ctx.build.use_dev_server ? ctx.build.dev_url : std::string(kAppOrigin) + "/" + config.url;
  webkit_web_view_load_uri(view, start_uri.c_str());

  if (config.maximized) gtk_window_maximize(w);
  if (config.fullscreen) gtk_window_fullscreen(w);
  gtk_widget_show(GTK_WIDGET(view));
  // With visible false the window is built but stays hidden until something shows it, such as
  // present_window.
  if (config.visible) gtk_widget_show(window);
  if (config.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
}

// Logs the end, resets all state tied to the old page and tells each plugin, then reloads
// start_uri unless the window is closing or page_restarts refuses.
void Application::Impl::page_gone(std::string_view why) {
  std::cerr << "quorvane: the web process ended (" << why << ")";
  ++page_generation;
  close_handlers = 0;  // they went with the page: a close now closes
  forget_parts();      // its long messages and answers will never be finished
  for (auto& p : plugins) p->on_page_gone();
  // No reload while the window is torn down or already gone.
  if (!view || !window || gtk_widget_in_destruction(window)) {
    std::cerr << " while the window closes\n";
    return;
  }
  // after_end records this end and refuses when too many fall within PageRestarts::kWindow, so a
  // page that ends on every load is not reloaded endlessly.
  if (!page_restarts.after_end(PageRestarts::Clock::now())) {
    std::cerr << "; it ended " << page_restarts.recent_ends() << " times within "
              << std::chrono::duration_cast<std::chrono::seconds>(PageRestarts::kWindow).count()
              << " s and is not loaded again\n";
    return;
  }
  // At its start, as at start-up: the address it had may hold a state that ended it.
  std::cerr << "; loading the page again\n";
  webkit_web_view_load_uri(view, start_uri.c_str());
}

bool Application::Impl::present_window() {
  if (!window) return false;
  // With the X server's time the window manager lets the window take the focus.
  guint32 now = GDK_CURRENT_TIME;
  GdkWindow* native = gtk_widget_get_window(window);
#ifdef GDK_WINDOWING_X11
  if (native && GDK_IS_X11_WINDOW(native)) now = gdk_x11_get_server_time(native);
#endif
  gtk_window_present_with_time(GTK_WINDOW(window), now);
  return true;
}

// close_allowed makes any later delete-event close at once; destroying the window runs on_destroy,
// which clears window and quits the main loop.
void Application::Impl::request_close() {
  close_allowed = true;
  if (window) gtk_widget_destroy(window);
}

void Application::Impl::open_with_system(const std::string& target, std::string* error) {
  // Targets outside the shell_open scope are refused before anything is launched, and the reason
  // goes into error.
  if (std::string refusal = opener_refusal(ctx.scopes.shell_open, target); !refusal.empty()) {
    *error = refusal;
    return;
  }
  std::string uri = target;
  if (uri_origin(target).empty()) {
    // A file path: the handler wants a file URI.
    GError* e = nullptr;
    gchar* u = g_filename_to_uri(target.c_str(), nullptr, &e);
    if (!u) {
      *error = std::string("cannot open ") + target + ": " + e->message;
      g_error_free(e);
      return;
    }
    uri = u;
    g_free(u);
  }
  GError* e = nullptr;
  // Launches the desktop's default application for the URI; error is left untouched on success.
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &e)) {
    *error = std::string("cannot open ") + target + ": " + e->message;
    g_error_free(e);
  }
}

}  // namespace quorvane::shell
