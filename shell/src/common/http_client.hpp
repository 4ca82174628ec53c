#pragma once
#include <string>
#include <utility>
#include <vector>

#include "quorvane/json/json.hpp"

namespace quorvane::shell {

struct HttpRequest {
  std::string url;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  double timeout_seconds = 0;  // 0: no time-out of our own
  std::string body;
  bool has_body = false;
  bool json_response = true;  // parse the body as JSON
};

// Reads the page's fetch arguments; throws ServiceError for malformed ones.
HttpRequest parse_http_request(const Json& args);

struct HttpResponse {
  long status = 0;
  std::string url;  // after redirects
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Performs the request on the calling thread (blocking); throws ServiceError
// with curl's reason on failure (connection, time-out, ...).
HttpResponse perform_http(const HttpRequest& request);

// {url, status, ok, headers, data}. With a JSON response type a 2xx body that is
// not JSON is an error (ServiceError); for other statuses such a body stays text.
Json http_result(const HttpRequest& request, const HttpResponse& response);

}  // namespace quorvane::shell
