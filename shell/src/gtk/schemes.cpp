/*
 * Serves the two custom URI schemes the web view loads from. The app scheme answers from the
 * context's asset callback on the window thread. The local file scheme first checks the requesting
 * page, then reads through a PathScope on the work executor and finishes back on the main loop.
 * Both end in finish_bytes, which sets Content-Type and the page origin as the CORS header, or in
 * finish_error with an HTTP-like code. register_schemes has to run on the web context before pages
 * use these schemes.
 */
#include <iostream>

#include "common/bridge_message.hpp"
#include "common/local_file_url.hpp"
#include "common/scope.hpp"
#include "common/service_error.hpp"
#include "gtk/wkg_app.hpp"
#include "quorvane/files/input_file.hpp"

namespace quorvane::shell {

namespace {

// The code becomes the GError code in a scheme-specific domain, e.g. 404 for a missing asset.
void finish_error(WebKitURISchemeRequest* request, int code, const std::string& message) {
  GError* error = g_error_new_literal(g_quark_from_static_string("quorvane-scheme"), code, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Content-Type must also be in the headers, or page scripts see none.
void finish_bytes(WebKitURISchemeRequest* request, GBytes* bytes, const std::string& type, const std::string& origin) {
  // The stream takes its own reference to bytes, so callers may unref bytes right after this
  // returns.
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  // Only the page's own origin may read the answer across origins.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer user) {
  auto* self = static_cast<Application::Impl*>(user);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<Asset> asset;
  try {
    // Without an asset callback the result stays empty and the request gets 404; an exception from
    // the callback becomes 500.
    if (self->ctx.assets) asset = self->ctx.assets(path ? path : "");
  } catch (const std::exception& e) {
    std::cerr << "quorvane: asset " << (path ? path : "") << ": " << e.what() << '\n';
    finish_error(request, 500, std::string("asset could not be read: ") + e.what());
    return;
  }
  if (!asset) {
    finish_error(request, 404, std::string("asset not found: ") + (path ? path : ""));
    return;
  }
  // The vector moves to the heap so GBytes can point at its data without copying; the free func
  // deletes it when the last reference to the bytes goes.
  auto* owned = new std::vector<std::uint8_t>(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
  finish_bytes(request, bytes, asset->content_type, self->page_origin);
  g_bytes_unref(bytes);
}

// A local file is checked and read away from the window, on the shell's own pool: it
// may sit on a slow or stalled disk, or be a FIFO, and GLib's task pool, which GTK's
// own file work shares, has few threads to lose to it.
struct LocalFileRead {
  WebKitURISchemeRequest* request;  // a reference of its own
  PathScope scope;
  std::filesystem::path path;
  std::string origin;
  // Stays 200 unless read_local_file catches an error, in which case error holds the message sent
  // with that status.
  int status = 200;
  std::string error;
  std::string bytes;
};

// Turns each failure into a status: a scope refusal (ServiceError) gives 403, a files::ReadError
// 404, and any other exception 500.
void read_local_file(LocalFileRead& job) {
  try {
    job.scope.check(job.path, Access::read);
    job.bytes = files::read_regular_file(job.path.string(), files::whole_file_limit);
  } catch (const ServiceError& e) {
    job.status = 403;
    job.error = e.what();
  } catch (const files::ReadError& e) {
    job.status = 404;
    job.error = job.path.string() + ": " + e.what();
  } catch (const std::exception& e) {
    job.status = 500;
    job.error = job.path.string() + ": " + e.what();
  }
}

// Back on the window's thread, where WebKit takes the answer.
gboolean finish_local_file(gpointer data) {
  // Takes ownership of the job released by the worker, so it is freed on this thread once the
  // answer is given.
  std::unique_ptr<LocalFileRead> job(static_cast<LocalFileRead*>(data));
  if (job->status != 200) {
    finish_error(job->request, job->status, job->error);
  } else {
    auto* owned = new std::string(std::move(job->bytes));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    finish_bytes(job->request, bytes, content_type_for(job->path), job->origin);
    g_bytes_unref(bytes);
  }
  // Drops the reference serve_local_file took, now that the request is finished.
  g_object_unref(job->request);
  return G_SOURCE_REMOVE;
}

void serve_local_file(WebKitURISchemeRequest* request, gpointer user) {
  auto* self = static_cast<Application::Impl*>(user);
  // Local files are shown only to the page the shell loaded, not to frames inside it.
  WebKitWebView* from = webkit_uri_scheme_request_get_web_view(request);
  const char* page = from ? webkit_web_view_get_uri(from) : nullptr;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const char* referer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A request is refused when it has no view, when the view's address is not on the page origin,
  // or when local_file_refusal objects given the URI and the Origin and Referer headers.
  if (!page || uri_origin(page) != self->page_origin ||
      local_file_refusal(uri ? uri : "", origin ? origin : "", referer ? referer : "", self->file_host,
                         self->page_origin)) {
    finish_error(request, 403, "local files are served only to the application's page");
    return;
  }
  const char* raw = webkit_uri_scheme_request_get_path(request);
  // A path that local_file_path cannot derive gives 400.
  auto path = local_file_path(raw ? raw : "");
  if (!path) {
    finish_error(request, 400, "not a local file URL");
    return;
  }
  // The extra request reference keeps it alive past this handler until finish_local_file, and the
  // job gets its own copy of the PathScope in local_files.
  auto job = std::make_unique<LocalFileRead>(LocalFileRead{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                                                           *self->local_files, std::move(*path), self->page_origin, 200, {}, {}});
  self->work.post([job = std::move(job)]() mutable {
    read_local_file(*job);
    // With a null context, g_main_context_invoke runs finish_local_file on the default main
    // context; release hands the job over to it.
    g_main_context_invoke(nullptr, finish_local_file, job.release());
  });
}

}  // namespace

// Registers serve_asset and serve_local_file with this Impl as their data, then marks both schemes
// secure and CORS-enabled in the context's security manager.
void Application::Impl::register_schemes() {
  const std::string app_scheme(kAppScheme), file_scheme(kLocalFileScheme);
  webkit_web_context_register_uri_scheme(web_context, app_scheme.c_str(), serve_asset, this, nullptr);
  webkit_web_context_register_uri_scheme(web_context, file_scheme.c_str(), serve_local_file, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  for (const auto& s : {app_scheme, file_scheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, s.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, s.c_str());
  }
}

}  // namespace quorvane::shell
