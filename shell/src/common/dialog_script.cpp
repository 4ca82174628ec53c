#include "common/dialog_script.hpp"

#include <fstream>
#include <stdexcept>

#include "quorvane/files/input_file.hpp"

namespace quorvane::shell {

DialogScript::DialogScript(const std::filesystem::path& script, std::filesystem::path log) : log_(std::move(log)) {
  std::string text;
  try {
    text = files::read_regular_file(script.string(), files::small_file_limit);
  } catch (const files::ReadError& e) {
    throw std::runtime_error("cannot read the dialog script " + script.string() + ": " + e.what());
  }
  Json j = parse_json_or_discarded(text);
  if (j.is_discarded() || !j.is_object()) {
    throw std::runtime_error("the dialog script " + script.string() + " is not a JSON object");
  }
  for (auto& [kind, answers] : j.items()) {
    if (!answers.is_array()) throw std::runtime_error("dialog script: \"" + kind + "\" is not a list");
    auto& q = queues_[kind];
    for (auto& a : answers) q.push_back(a);
  }
}

Json DialogScript::answer(const std::string& kind, const Json& request) {
  std::lock_guard lock(mutex_);
  Json result = kind == "confirm" ? Json(false) : Json(nullptr);
  bool scripted = false;
  if (auto it = queues_.find(kind); it != queues_.end() && !it->second.empty()) {
    result = it->second.front();
    it->second.pop_front();
    scripted = true;
  }
  if (!log_.empty()) {
    Json line = {{"kind", kind}, {"request", request}, {"answer", result}, {"scripted", scripted}};
    std::ofstream out(log_, std::ios::app);
    out << dump_json(line) << '\n';
  }
  return result;
}

}  // namespace quorvane::shell
