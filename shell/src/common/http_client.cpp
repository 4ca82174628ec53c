#include "common/http_client.hpp"

#include <curl/curl.h>

#include <cctype>
#include <cmath>
#include <memory>

#include "common/service_error.hpp"
#include "quorvane/shell/curl_setup.hpp"

namespace quorvane::shell {

namespace {

std::string trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

bool token(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (c <= 32 || c >= 127 || c == ':' ) return false;
  }
  return true;
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(user);
  std::string line(data, size * n);
  if (line.rfind("HTTP/", 0) == 0) {
    headers->clear();  // a new response (after a redirect or 100-continue)
  } else if (auto colon = line.find(':'); colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    headers->emplace_back(name, trim(line.substr(colon + 1)));
  }
  return size * n;
}

}  // namespace

HttpRequest parse_http_request(const Json& args) {
  if (!args.is_object()) throw ServiceError("http request arguments must be an object");
  HttpRequest r;
  auto url = args.find("url");
  if (url == args.end() || !url->is_string()) throw ServiceError("http request needs a url");
  r.url = url->get<std::string>();
  // The client takes C strings: what follows a NUL would be dropped, and another URL asked for.
  if (r.url.find('\0') != std::string::npos) throw ServiceError("invalid url: it holds a NUL character");
  if (auto m = args.find("method"); m != args.end() && !m->is_null()) {
    if (!m->is_string() || !token(m->get<std::string>())) throw ServiceError("invalid http method");
    r.method = m->get<std::string>();
  }
  if (auto h = args.find("headers"); h != args.end() && !h->is_null()) {
    if (!h->is_object()) throw ServiceError("http headers must be an object");
    for (auto& [name, value] : h->items()) {
      if (!token(name)) throw ServiceError("invalid http header name: " + name);
      std::string v = value.is_string() ? value.get<std::string>() : value.dump();
      if (v.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        throw ServiceError("invalid http header value for " + name);
      }
      r.headers.emplace_back(name, v);
    }
  }
  if (auto t = args.find("timeout"); t != args.end() && !t->is_null()) {
    if (!t->is_number() || !std::isfinite(t->get<double>()) || t->get<double>() < 0) {
      throw ServiceError("http timeout must be a number of seconds");
    }
    r.timeout_seconds = t->get<double>();
  }
  if (auto b = args.find("body"); b != args.end() && !b->is_null()) {
    r.body = b->is_string() ? b->get<std::string>() : b->dump();
    r.has_body = true;
  }
  if (auto rt = args.find("responseType"); rt != args.end() && !rt->is_null()) {
    if (*rt == "json" || *rt == 1) {
      r.json_response = true;
    } else if (*rt == "text" || *rt == 2) {
      r.json_response = false;
    } else {
      throw ServiceError("responseType must be \"json\" or \"text\"");
    }
  }
  return r;
}

HttpResponse perform_http(const HttpRequest& request) {
  curl_global_setup();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw ServiceError("http client could not be created");
  HttpResponse response;
  ReplyBody body;
  char error[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_reply_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &response.headers);
  if (request.timeout_seconds > 0) {
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::ceil(request.timeout_seconds * 1000)));
  }
  if (request.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.has_body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(nullptr, curl_slist_free_all);
  for (const auto& [name, value] : request.headers) {
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (!next) throw ServiceError("out of memory building http headers");
    list.release();
    list.reset(next);
  }
  if (list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());

  CURLcode rc = curl_easy_perform(h);
  if (body.too_large) {
    throw ServiceError("response of " + request.url + " is larger than " + std::to_string(max_reply_size >> 20) +
                       " MiB");
  }
  if (rc != CURLE_OK) {
    std::string why = error[0] ? error : curl_easy_strerror(rc);
    if (rc == CURLE_OPERATION_TIMEDOUT) throw ServiceError("request timed out: " + request.url + ": " + why);
    throw ServiceError("error sending request for url (" + request.url + "): " + why);
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  char* effective = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
  response.url = effective ? effective : request.url;
  response.body = std::move(body.bytes);
  return response;
}

Json http_result(const HttpRequest& request, const HttpResponse& response) {
  bool ok = response.status >= 200 && response.status < 300;
  Json headers = Json::object();
  for (const auto& [name, value] : response.headers) {
    if (headers.contains(name)) {
      headers[name] = headers[name].get<std::string>() + ", " + value;
    } else {
      headers[name] = value;
    }
  }
  Json data;
  if (request.json_response && response.body.empty()) {
    data = nullptr;
  } else if (request.json_response) {
    data = parse_json_or_discarded(response.body);
    if (data.is_discarded()) {
      if (ok) throw ServiceError("response of " + request.url + " is not valid JSON");
      data = response.body;
    }
  } else {
    data = response.body;
  }
  return {{"url", response.url}, {"status", response.status}, {"ok", ok}, {"headers", std::move(headers)},
          {"data", std::move(data)}};
}

}  // namespace quorvane::shell
