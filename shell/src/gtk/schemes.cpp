#include <iostream>

#include "common/bridge_message.hpp"
#include "common/local_file_url.hpp"
#include "common/scope.hpp"
#include "gtk/wkg_app.hpp"

namespace quorvane::shell {

namespace {

void finish_error(WebKitURISchemeRequest* request, int code, const std::string& message) {
  GError* error = g_error_new_literal(g_quark_from_static_string("quorvane-scheme"), code, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Content-Type must also be in the headers, or page scripts see none.
void finish_bytes(WebKitURISchemeRequest* request, GBytes* bytes, const std::string& type, const std::string& origin) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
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
  auto* owned = new std::vector<std::uint8_t>(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
  finish_bytes(request, bytes, asset->content_type, self->page_origin);
  g_bytes_unref(bytes);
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
  if (!page || uri_origin(page) != self->page_origin ||
      local_file_refusal(uri ? uri : "", origin ? origin : "", referer ? referer : "", self->file_host,
                         self->page_origin)) {
    finish_error(request, 403, "local files are served only to the application's page");
    return;
  }
  const char* raw = webkit_uri_scheme_request_get_path(request);
  auto path = local_file_path(raw ? raw : "");
  if (!path) {
    finish_error(request, 400, "not a local file URL");
    return;
  }
  if (!path_in_scope(self->ctx.scopes.asset_protocol_allow, self->ctx.scopes.asset_protocol_deny, self->documents,
                     *path)) {
    finish_error(request, 403, "path not allowed on the configured scope: " + path->string());
    return;
  }
  gchar* data = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path->c_str(), &data, &size, &error)) {
    std::string why = error->message;
    g_error_free(error);
    finish_error(request, 404, why);
    return;
  }
  GBytes* bytes = g_bytes_new_take(data, size);
  finish_bytes(request, bytes, content_type_for(*path), self->page_origin);
  g_bytes_unref(bytes);
}

}  // namespace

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
