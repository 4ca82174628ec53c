#pragma once
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "quorvane/json/json.hpp"

namespace quorvane::shell {

// Test seam: dialogs answered from a script instead of the user.
// The script is a JSON object of answer queues per kind, e.g.
//   {"confirm": [false, true], "open": ["/tmp/a.bak"], "save": [null]}
// Every dialog asked for is appended to the log as one JSON line.
class DialogScript {
 public:
  // Throws std::runtime_error when the script cannot be read or is malformed.
  DialogScript(const std::filesystem::path& script, std::filesystem::path log);

  // The next answer of that kind; an empty queue answers as a cancel (null / false).
  Json answer(const std::string& kind, const Json& request);

 private:
  std::mutex mutex_;
  std::map<std::string, std::deque<Json>> queues_;
  std::filesystem::path log_;
};

}  // namespace quorvane::shell
