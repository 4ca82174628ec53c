/*
 * Serves the page's dialog requests: open and save file choosers, confirm boxes and plain
 * messages, each answering an Invocation. When dialog_script is set, its answer is taken as the
 * user's and no window is shown. A chooser hands a heap PendingDialog to the GTK response signal.
 * The handler takes ownership, reads the picks and passes them to answer_with_picks, which admits
 * each picked path to the file service on the work executor before resolving. A confirm resolves
 * true only on OK, while a message resolves null at once and its dialog stays up.
 */
#include <cctype>

#include "gtk/wkg_app.hpp"

namespace quorvane::shell {

namespace {

// Returns args[key] only when args is an object holding a string there; a missing key, a
// non-string value or a non-object args all give fallback, e.g. {"title": 5} with fallback "x"
// gives "x".
std::string text_of(const Json& args, const char* key, const std::string& fallback = {}) {
  if (!args.is_object()) return fallback;
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Any kind other than "warning" or "error", an empty or unknown one included, shows as info.
GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

// "bak" -> "*.[bB][aA][kK]": file names are matched case-insensitively.
std::string any_case_pattern(const std::string& ext) {
  std::string p = "*.";
  // Reading each byte as unsigned char keeps isalpha and tolower defined for bytes above 127; such
  // bytes are copied as they are unless isalpha accepts them.
  for (unsigned char c : ext) {
    if (std::isalpha(c)) {
      p += '[';
      p += static_cast<char>(std::tolower(c));
      p += static_cast<char>(std::toupper(c));
      p += ']';
    } else if (c == '*' || c == '?' || c == '[') {
      // A bracket around one glob metacharacter matches it literally, so the extension "a*" gives
      // "*.[aA][*]" rather than a wildcard.
      p += '[';
      p += static_cast<char>(c);
      p += ']';
    } else {
      p += static_cast<char>(c);
    }
  }
  return p;
}

// Empty when there is no window or it has no title; new_message_dialog uses it as the default
// dialog title.
std::string window_title(GtkWidget* window) {
  const char* t = window ? gtk_window_get_title(GTK_WINDOW(window)) : nullptr;
  return t ? t : "";
}

// Heap state passed through a GTK signal's user data, which the response handler takes into a
// unique_ptr so it is freed once per response. app and save are set only for file choosers; a
// confirm leaves app null.
struct PendingDialog {
  Invocation invocation;
  bool multiple = false;
  Application::Impl* app = nullptr;  // a file dialog's: where the picks are admitted
  bool save = false;
};

// What the user picked, and only that, the page may then read (an open dialog's)
// or write (a save dialog's), as what it resolves to now. It is resolved away from
// the window, since the folder may be on a slow disk, and the page hears of the
// pick only once it is admitted.
void answer_with_picks(Application::Impl& app, Invocation inv, Json picked, bool save) {
  // A cancelled chooser, or a scripted null answer, resolves null without a trip through the
  // worker and admits nothing.
  if (picked.is_null()) {
    inv.resolve(std::move(picked));
    return;
  }
  // The job carries its own FileService built from *app.files, and resolves only after every
  // string pick is admitted, so the page never hears of a path before it may use it.
  app.work.post([files = FileService(*app.files), inv = std::move(inv), picked = std::move(picked), save]() mutable {
    const Access access = save ? Access::write : Access::read;
    // A single pick is wrapped in a one-element array so one loop covers both shapes; non-string
    // entries are not admitted but are still returned to the page.
    for (const Json& p : picked.is_array() ? picked : Json::array({picked})) {
      if (p.is_string()) files.admit_picked(p.get<std::string>(), access);
    }
    inv.resolve(std::move(picked));
  });
}

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back ownership of the PendingDialog given to g_signal_connect; it is freed when this
  // handler returns.
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  // Stays null on every response other than accept, such as cancel or the dialog being dismissed.
  Json result = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (pending->multiple) {
      result = Json::array();
      // The list and every name in it belong to the caller, hence g_slist_free_full with g_free.
      GSList* names = gtk_file_chooser_get_filenames(chooser);
      for (GSList* n = names; n; n = n->next) result.push_back(static_cast<const char*>(n->data));
      g_slist_free_full(names, g_free);
    } else if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      // The name is stored in the Json as a string before g_free releases the buffer.
      result = name;
      g_free(name);
    }
  }
  answer_with_picks(*pending->app, std::move(pending->invocation), std::move(result), pending->save);
  // Releases the chooser created by gtk_file_chooser_native_new in dialog_open; this is its only
  // unref.
  g_object_unref(dialog);
}

// A modal message dialog with the page's message, kind and title, no buttons yet.
GtkWidget* new_message_dialog(GtkWidget* window, const Json& args) {
  std::string message = text_of(args, "message");
  // The message goes through a "%s" format, so percent signs in the page's text show literally.
  GtkWidget* dialog = gtk_message_dialog_new(window ? GTK_WINDOW(window) : nullptr, GTK_DIALOG_MODAL,
                                             message_type(text_of(args, "kind", "info")), GTK_BUTTONS_NONE, "%s",
                                             message.c_str());
  // Without a title in args, the parent window's title is used, which is empty when there is no
  // window.
  gtk_window_set_title(GTK_WINDOW(dialog), text_of(args, "title", window_title(window)).c_str());
  return dialog;
}

}  // namespace

// Shows an open, folder or save chooser shaped by args, or asks dialog_script, and answers through
// answer_with_picks. A save dialog ignores multiple and directory. The chooser is modal to window,
// and its PendingDialog lives until on_chooser_response.
void Application::Impl::dialog_open(Invocation inv, bool save) {
  const Json& args = inv.args();
  const std::string kind = save ? "save" : "open";
  if (dialog_script) {
    // A scripted answer is the user's pick.
    Json answer = dialog_script->answer(kind, args);
    answer_with_picks(*this, std::move(inv), std::move(answer), save);
    return;
  }
  // Multiple and folder selection apply only to open dialogs and only when args hold the boolean
  // true; a missing key reads as false.
  bool multiple = !save && args.is_object() && args.value("multiple", false) == true;
  bool directory = !save && args.is_object() && args.value("directory", false) == true;
  GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                     : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  // The default title depends on save mode when args give none.
  std::string title = text_of(args, "title", save ? "保存" : "打开");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), window ? GTK_WINDOW(window) : nullptr,
                                                            action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple ? TRUE : FALSE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // Each filter object becomes one GtkFileFilter named from its name field; non-object entries are
  // skipped, and a filter without extensions is still added.
  if (args.is_object() && args.contains("filters") && args["filters"].is_array()) {
    for (const auto& f : args["filters"]) {
      if (!f.is_object()) continue;
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, text_of(f, "name").c_str());
      if (f.contains("extensions") && f["extensions"].is_array()) {
        for (const auto& e : f["extensions"]) {
          // E.g. extensions ["txt"] add the pattern "*.[tT][xX][tT]".
          if (e.is_string()) gtk_file_filter_add_pattern(filter, any_case_pattern(e.get<std::string>()).c_str());
        }
      }
      gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
    }
  }
  // An empty defaultPath counts as none.
  if (std::string def = text_of(args, "defaultPath"); !def.empty()) {
    std::filesystem::path p(def);
    if (save) {
      // A bare file name is offered in the Documents folder, not the working directory.
      std::filesystem::path folder = p.is_absolute() && p.has_parent_path() ? p.parent_path() : documents;
      gtk_file_chooser_set_current_folder(chooser, folder.c_str());
      gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
    } else if (std::filesystem::is_directory(p)) {
      gtk_file_chooser_set_current_folder(chooser, p.c_str());
    } else {
      gtk_file_chooser_set_filename(chooser, p.c_str());
    }
  } else if (save) {
    // Without defaultPath, a save dialog still starts in documents rather than the process's
    // working directory.
    gtk_file_chooser_set_current_folder(chooser, documents.c_str());
  }
  // Ownership passes to on_chooser_response through the signal's user data.
  auto* pending = new PendingDialog{std::move(inv), multiple, this, save};
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Asks a yes/no question. A scripted answer counts as yes only when it is the JSON value true, so
// the string "yes" gives false. Otherwise a modal message dialog with cancel and OK buttons
// resolves the invocation from its response.
void Application::Impl::dialog_confirm(Invocation inv) {
  const Json& args = inv.args();
  if (dialog_script) {
    Json answer = dialog_script->answer("confirm", args);
    inv.resolve(answer == true);
    return;
  }
  GtkWidget* dialog = new_message_dialog(window, args);
  gtk_dialog_add_button(GTK_DIALOG(dialog), text_of(args, "cancelLabel", "取消").c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), text_of(args, "okLabel", "确定").c_str(), GTK_RESPONSE_OK);
  // Enter activates OK.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  auto* pending = new PendingDialog{std::move(inv), false};
  // Any response other than OK, closing the dialog included, resolves false; the handler destroys
  // the dialog and frees the PendingDialog as it returns.
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     std::unique_ptr<PendingDialog> p(static_cast<PendingDialog*>(data));
                     p->invocation.resolve(response == GTK_RESPONSE_OK);
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   pending);
  gtk_widget_show(dialog);
}

// Shows a message with one button. A scripted run consults dialog_script but ignores its answer.
// No pending state is kept, since nothing waits for the response.
void Application::Impl::dialog_message(Invocation inv) {
  const Json& args = inv.args();
  if (dialog_script) {
    dialog_script->answer("message", args);
    inv.resolve(nullptr);
    return;
  }
  GtkWidget* dialog = new_message_dialog(window, args);
  gtk_dialog_add_button(GTK_DIALOG(dialog), text_of(args, "okLabel", "确定").c_str(), GTK_RESPONSE_OK);
  // gtk_widget_destroy fits the handler's (widget, data) shape, so any response closes the dialog.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
  // The page does not wait for the user.
  inv.resolve(nullptr);
}

}  // namespace quorvane::shell
