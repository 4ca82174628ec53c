#include <iostream>
#include <memory>
#include <optional>
#include <string>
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
  Application::Impl* self;
};

struct ReplyJob {
  PendingReply* pending;
  bool ok;
  std::string text;   // JSON text of the value, or the error text
  bool part = false;  // a part of a long answer, sent as it is
};

// The names of the bridge's own messages: a part of a long message, and the next part of a
// long answer.
constexpr std::string_view kPart = "bridge|part";
constexpr std::string_view kTake = "bridge|take";
// The answer that stands for one held in parts ("\x01{id}:{parts}"): no JSON text starts
// with this character.
constexpr char kHeldAnswer = '\x01';

gboolean deliver(gpointer data) {
  std::unique_ptr<ReplyJob> job(static_cast<ReplyJob*>(data));
  PendingReply* p = job->pending;
  if (job->ok) {
    // JSON text: the page parses it, so member order survives the trip. A long one is held
    // here for the page to take in parts.
    if (!job->part && job->text.size() > kBridgePartBytes) {
      const auto held = p->self->answer_parts.hold(std::move(job->text));
      job->text = kHeldAnswer + std::to_string(held.id) + ":" + std::to_string(held.parts);
    }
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

const Json& member(const Json& args, const char* key) {
  static const Json null_value;
  if (!args.is_object()) return null_value;
  auto it = args.find(key);
  return it == args.end() ? null_value : *it;
}

// Main thread: the next part of a long answer, as it is.
void take_part(Application::Impl* self, PendingReply* pending, const Json& args) {
  const Json& id = member(args, "id");
  auto part = id.is_number_integer() ? self->answer_parts.take(id.get<std::int64_t>()) : std::nullopt;
  if (!part) {
    answer_through(pending)(false, Json("bridge answer not held: " + dump_json(args)));
    return;
  }
  deliver(new ReplyJob{pending, true, std::move(*part), true});
}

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
  if (msg.cmd == kTake) {
    take_part(in->self, in->pending, msg.args);
    return G_SOURCE_REMOVE;
  }
  in->self->route(std::move(msg.cmd), std::move(msg.args), answer_through(in->pending));
  return G_SOURCE_REMOVE;
}

// Reader thread: adds a part of a long message. False when that is all (more parts are to
// come, and the page has its answer); true with the whole message, or a refusal, to route.
bool add_part(Incoming& in, const Json& args) {
  const Json &id = member(args, "id"), &seq = member(args, "seq"), &text = member(args, "text"),
             &last = member(args, "last");
  if (!id.is_number_integer() || !seq.is_number_integer() || !text.is_string() || !last.is_boolean()) {
    in.parsed = std::string("bridge message part is malformed");
    return true;
  }
  std::optional<std::string> whole;
  try {
    whole = in.self->message_parts.add(id.get<std::int64_t>(), seq.get<std::int64_t>(),
                                       text.get_ref<const std::string&>(), last.get<bool>());
  } catch (const std::invalid_argument& e) {
    in.parsed = std::string(e.what());
    return true;
  }
  if (!whole) {
    answer_through(in.pending)(true, Json());
    return false;
  }
  in.parsed = parse_bridge_message(*whole, in.self->key);
  if (auto* msg = std::get_if<BridgeMessage>(&in.parsed); msg && (msg->cmd == kPart || msg->cmd == kTake)) {
    in.parsed = std::string("bridge message refused: a bridge message inside parts");
  }
  return true;
}

// The reader keeps its messages in the order they came, under a key that no
// file path takes, and sends them back to the main thread in that order. A large
// one (the hex text of a backup) is read here rather than with the window waiting.
constexpr std::string_view kMessageOrder = "messages from the page";

void read_message(std::unique_ptr<Incoming> in) {
  in->parsed = parse_bridge_message(in->json, in->self->key);
  in->json = {};
  if (auto* msg = std::get_if<BridgeMessage>(&in->parsed); msg && msg->cmd == kPart) {
    const Json args = std::move(msg->args);
    if (!add_part(*in, args)) return;
  }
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
                                JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))), self},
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

void Application::Impl::forget_parts() {
  answer_parts.clear();
  work.post(std::string(kMessageOrder), [this] { message_parts.clear(); });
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
