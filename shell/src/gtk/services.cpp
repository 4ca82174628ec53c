/*
 * Dispatches the page's named service calls to handlers that resolve or reject an Invocation.
 * Quick calls answer inline. File calls go to the ordered executor keyed by path, HTTP requests to
 * it without a key, and dialog calls to the dialog methods, which then own the invocation. The
 * handed_on flag records that move, so an exception thrown afterwards never rejects an invocation
 * that has moved away.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "common/http_client.hpp"
#include "common/local_file_url.hpp"
#include "common/ordered_executor.hpp"
#include "common/paths_service.hpp"
#include "common/scope.hpp"
#include "common/service_error.hpp"
#include "gtk/wkg_app.hpp"
#include "quorvane/text/base64.hpp"

namespace quorvane::shell {

namespace {

// Returns a static null when args is not an object or lacks key, so callers can test the type
// without checking presence first.
const Json& member(const Json& args, const char* key) {
  static const Json null_value;
  if (!args.is_object()) return null_value;
  auto it = args.find(key);
  return it == args.end() ? null_value : *it;
}

// Throws a ServiceError naming service and key, e.g. "fs.exists: argument path must be a string",
// when the value is missing or not a string.
std::string text_arg(const Json& args, const char* key, const std::string& service) {
  const Json& v = member(args, key);
  if (!v.is_string()) throw ServiceError(service + ": argument " + key + " must be a string");
  return v.get<std::string>();
}

// Work that can take long, to be run away from the window; it answers the
// invocation, and the answer hops back through the bridge.
template <class Work>
auto answering(Invocation& inv, Work work) {
  // Moves the invocation in, leaving the caller's empty; any std::exception from work,
  // ServiceError included, becomes a rejection carrying its message.
  return [inv = std::move(inv), work = std::move(work)]() mutable {
    try {
      inv.resolve(work());
    } catch (const std::exception& e) {
      inv.reject(e.what());
    }
  };
}

// A page's call on a file waits only for its earlier calls on the same path, so that
// a read sees the write called before it; calls on other paths, and requests on the
// network, go on beside it. Answers true: the invocation is handed on.
template <class Work>
bool on_path(OrderedExecutor& work, const std::string& path, Invocation& inv, Work job) {
  // path_order_key(path) is the queue key, so calls on the same path run in the order they were
  // posted.
  work.post(path_order_key(path), answering(inv, std::move(job)));
  return true;
}

// Posts with no ordering key, beside the path-keyed work; the invocation is moved in, so the
// caller must not use it afterwards.
template <class Work>
bool off_the_window(OrderedExecutor& work, Invocation& inv, Work job) {
  work.post(answering(inv, std::move(job)));
  return true;
}

}  // namespace

// Chooses a handler by op, and rejects unknown ops with the op named. Argument checks run before
// any move, so their ServiceError reaches the catch while inv is still held here.
void Application::Impl::service(const std::string& op, Invocation inv) {
  bool handed_on = false;  // once moved, the invocation answers for itself
  try {
    const Json& args = inv.args();
    if (op == "path.resourceDir") {
      auto dir = resource_dir();
      if (!dir) throw ServiceError("the resource directory is unknown");
      inv.resolve(dir->string());
    } else if (op == "path.resolveResource") {
      auto dir = resource_dir();
      if (!dir) throw ServiceError("the resource directory is unknown");
      // The requested path and the resource directory are handed to join_paths as two parts,
      // directory first.
      inv.resolve(join_paths({dir->string(), text_arg(args, "path", op)}));
    } else if (op == "path.documentDir") {
      inv.resolve(documents.string());
    } else if (op == "path.join") {
      const Json& parts = member(args, "parts");
      if (!parts.is_array()) throw ServiceError(op + ": parts must be a list");
      std::vector<std::string> texts;
      for (const auto& p : parts) {
        // One non-string part rejects the whole call.
        if (!p.is_string()) throw ServiceError(op + ": every part must be a string");
        texts.push_back(p.get<std::string>());
      }
      inv.resolve(join_paths(texts));
    } else if (op == "fs.exists") {
      const std::string path = text_arg(args, "path", op);
      // The job captures its own copy of *files, so it needs nothing from the window once posted.
      handed_on = on_path(work, path, inv, [files = *files, path] { return Json(files.exists(path)); });
    } else if (op == "fs.readTextFile") {
      const std::string path = text_arg(args, "path", op);
      handed_on = on_path(work, path, inv, [files = *files, path] { return Json(files.read_text(path)); });
    } else if (op == "fs.readFile") {
      const std::string path = text_arg(args, "path", op);
      handed_on = on_path(work, path, inv, [files = *files, path] {
        // The bytes reach the page as base64 text.
        return Json(text::base64_encode(files.read_bytes(path)));
      });
    } else if (op == "fs.writeTextFile") {
      const std::string path = text_arg(args, "path", op);
      // contents is read while posting, so a non-string contents rejects at once instead of on the
      // worker.
      handed_on = on_path(work, path, inv, [files = *files, path, text = text_arg(args, "contents", op)] {
        files.write_text(path, text);
        return Json(nullptr);
      });
    } else if (op == "fs.writeFile") {
      const std::string path = text_arg(args, "path", op);
      handed_on = on_path(work, path, inv, [files = *files, path, text = text_arg(args, "contents", op), op] {
        // Decoding runs on the worker; invalid base64 throws there, and answering turns that into
        // a rejection.
        auto bytes = text::base64_decode(text);
        if (!bytes) throw ServiceError(op + ": contents are not base64");
        files.write_bytes(path, *bytes);
        return Json(nullptr);
      });
    } else if (op == "dialog.open") {
      // handed_on is set before the call, so if the dialog method throws, the catch leaves the
      // moved invocation alone.
      handed_on = true;
      dialog_open(std::move(inv), false);
    } else if (op == "dialog.save") {
      handed_on = true;
      dialog_open(std::move(inv), true);
    } else if (op == "dialog.confirm") {
      handed_on = true;
      dialog_confirm(std::move(inv));
    } else if (op == "dialog.message") {
      handed_on = true;
      dialog_message(std::move(inv));
    } else if (op == "process.exit") {
      const Json& code = member(args, "code");
      // A missing or non-integer code exits with 0.
      int status = code.is_number_integer() ? code.get<int>() : 0;
      // Ends at once: no exit event, plug-ins do not save.
      std::fflush(nullptr);
      // _Exit skips destructors and atexit handlers, so flushing first keeps buffered output.
      std::_Exit(status);
    } else if (op == "opener.open") {
      std::string error;
      // open_with_system reports failure through error instead of throwing.
      open_with_system(text_arg(args, "path", op), &error);
      if (!error.empty()) throw ServiceError(error);
      inv.resolve(nullptr);
    } else if (op == "os.platform") {
      inv.resolve("linux");
    } else if (op == "window.title") {
      const char* title = window ? gtk_window_get_title(GTK_WINDOW(window)) : nullptr;
      inv.resolve(title ? title : "");
    } else if (op == "window.closeHandlers") {
      // Each copy of the page module counts itself in or out.
      const Json& delta = member(args, "delta");
      if (!delta.is_number_integer()) throw ServiceError(op + ": delta must be an integer");
      // Only the sign of delta counts, and the count never goes below 0: from 0, deltas 5, -3, -3
      // give 1, 0, 0.
      close_handlers = std::max(0, close_handlers + (delta.get<int>() > 0 ? 1 : -1));
      inv.resolve(nullptr);
    } else if (op == "window.close") {
      // Answered before request_close, which destroys the window.
      inv.resolve(nullptr);
      request_close();
    } else if (op == "event.emit") {
      std::string name = text_arg(args, "event", op);
      emit_to_page(name, member(args, "payload"));
      inv.resolve(nullptr);
    } else if (op == "http.fetch") {
      HttpRequest request = parse_http_request(args);
      // The URL is checked against the http_allow scope on the window thread; a refusal rejects
      // before any network work.
      if (std::string refusal = http_refusal(ctx.scopes.http_allow, request.url); !refusal.empty()) {
        throw ServiceError(refusal);
      }
      // Network requests need no order among themselves, so they go without a key.
      handed_on = off_the_window(work, inv, [request = std::move(request)] {
        return http_result(request, perform_http(request));
      });
    } else {
      inv.reject("shell has no service " + op);
    }
  } catch (const std::exception& e) {
    // Only an invocation still held here is rejected; one that was handed on answers by its own
    // route.
    if (!handed_on) inv.reject(e.what());
  }
}

}  // namespace quorvane::shell
