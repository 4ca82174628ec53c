#include <iostream>
#include <memory>
#include <variant>

#include "common/bridge_message.hpp"
#include "common/local_file_url.hpp"
#include "gtk/wkg_app.hpp"

namespace quorvane::shell {

extern const std::string_view kBridgeScript;

namespace {

// A page's promise waiting for its answer; answered on the main thread only.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
};

struct ReplyJob {
  PendingReply* pending;
  bool ok;
  std::string text;  // JSON text of the value, or the error text
};

gboolean deliver(gpointer data) {
  std::unique_ptr<ReplyJob> job(static_cast<ReplyJob*>(data));
  PendingReply* p = job->pending;
  if (job->ok) {
    // JSON text: the page parses it, so member order survives the trip.
    JSCValue* value = jsc_value_new_string(p->js, job->text.c_str());
    webkit_script_message_reply_return_value(p->reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(p->reply, job->text.c_str());
  }
  webkit_script_message_reply_unref(p->reply);
  g_object_unref(p->js);
  delete p;
  return G_SOURCE_REMOVE;
}

// Any thread: hops to the main thread, where the page's value is made.
Invocation::Answer answer_through(PendingReply* pending) {
  return [pending](bool ok, Json value) {
    auto* job = new ReplyJob{pending, ok, {}};
    if (ok) {
      job->text = dump_json(value);
    } else {
      job->text = value.is_string() ? value.get<std::string>() : dump_json(value);
    }
    g_main_context_invoke(nullptr, deliver, job);
  };
}

// A message on its way from the page to its route.
struct Incoming {
  Application::Impl* self;
  PendingReply* pending;
  unsigned generation;  // of the page process that sent it
  std::string json;
  std::variant<BridgeMessage, std::string> parsed;
};

// Main thread, in the order the messages came.
gboolean route_message(gpointer data) {
  std::unique_ptr<Incoming> in(static_cast<Incoming*>(data));
  if (in->generation != in->self->page_generation) {
    // Its page died while it was on its way: nobody waits for it, and nobody would
    // finish what it begins (a clear after the page's end would never be saved or undone).
    answer_through(in->pending)(false, Json("bridge message dropped: the page that sent it is gone"));
    return G_SOURCE_REMOVE;
  }
  if (auto* refusal = std::get_if<std::string>(&in->parsed)) {
    answer_through(in->pending)(false, Json(*refusal));
    return G_SOURCE_REMOVE;
  }
  auto& msg = std::get<BridgeMessage>(in->parsed);
  in->self->route(std::move(msg.cmd), std::move(msg.args), answer_through(in->pending));
  return G_SOURCE_REMOVE;
}

// The reader keeps its messages in the order they came, under a key that no
// file path takes, and sends them back to the main thread in that order. A large
// one (the hex text of a backup) is read here rather than with the window waiting.
constexpr std::string_view kMessageOrder = "messages from the page";

void read_message(std::unique_ptr<Incoming> in) {
  in->parsed = parse_bridge_message(in->json, in->self->key);
  in->json = {};
  g_main_context_invoke(nullptr, route_message, in.release());
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer user) {
  auto* self = static_cast<Application::Impl*>(user);
  // Only the page the shell loaded, in its own origin, may call in.
  const char* uri = self->view ? webkit_web_view_get_uri(self->view) : nullptr;
  if (!uri || uri_origin(uri) != self->page_origin) {
    webkit_script_message_reply_return_error_message(reply, "bridge message refused: not from the page the shell loaded");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "bridge message refused: not JSON text");
    return TRUE;
  }
  char* json = jsc_value_to_string(value);
  auto incoming = std::make_unique<Incoming>(
      Incoming{self,
               new PendingReply{webkit_script_message_reply_ref(reply),
                                JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))},
               self->page_generation, json ? json : "", {}});
  g_free(json);
  self->work.post(std::string(kMessageOrder), [in = std::move(incoming)]() mutable { read_message(std::move(in)); });
  return TRUE;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

}  // namespace

void Application::Impl::route(std::string name, Json args, Invocation::Answer answer) {
  Route r = route_of(name);
  const std::string label = name;
  try {
    if (r.target == "shell") {
      service(r.operation, Invocation(std::move(name), std::move(args), std::move(answer)));
      return;
    }
    for (auto& p : plugins) {
      if (!r.target.empty() && p->name() == r.target) {
        p->invoke(r.operation, Invocation(std::move(name), std::move(args), std::move(answer)));
        return;
      }
    }
    Invocation invocation(std::move(name), std::move(args), std::move(answer));
    if (!command_handler) {
      invocation.reject("command " + invocation.name() + " not found");
      return;
    }
    command_handler(std::move(invocation));
  } catch (const std::exception& e) {
    // An invocation dropped by a throwing handler has already rejected itself.
    std::cerr << "quorvane: " << label << ": " << e.what() << '\n';
  }
}

void Application::Impl::install_bridge() {
  webkit_user_content_manager_register_script_message_handler_with_reply(content_manager, "ipc", nullptr);
  g_signal_connect(content_manager, "script-message-with-reply-received::ipc", G_CALLBACK(on_message), this);

  std::string source = replace_all(std::string(kBridgeScript), "@QV_BRIDGE_KEY@", key);
  source = replace_all(std::move(source), "@QV_FILE_ORIGIN@", std::string(kLocalFileScheme) + "://" + file_host);
  const std::string allow = page_origin + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content_manager, script);
  webkit_user_script_unref(script);
}

void Application::Impl::emit_to_page(const std::string& event, const Json& payload) {
  if (!view) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri || uri_origin(uri) != page_origin) return;
  const std::string script = "window.__QUORVANE__ && window.__QUORVANE__.dispatch(" +
                             dump_json(Json(event)) + "," + dump_json(payload) + ")";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace quorvane::shell
