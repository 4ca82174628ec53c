#pragma once
#include <curl/curl.h>

namespace quorvane::shell {

// curl_global_init, once for the process; every later call answers the
// result of that one.
CURLcode curl_global_setup();

}  // namespace quorvane::shell
