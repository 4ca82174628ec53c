/*
 * Turns an invocation's reply callback into a future, so a test can wait, with a time limit, for
 * the answer a command sends back. Each call to invocation() makes a new promise and replaces
 * future_, so wait() and ready() see only the latest invocation.
 */
#pragma once
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "quorvane/shell/invocation.hpp"

namespace quorvane::testing {

// Records the single answer of an invocation.
struct Answer {
  bool ok = false;
  Json value;
};

class AnswerCapture {
 public:
  shell::Invocation invocation(std::string name, Json args) {
    auto promise = std::make_shared<std::promise<Answer>>();
    future_ = promise->get_future();
    auto calls = calls_;
    return shell::Invocation(std::move(name), std::move(args), [promise, calls](bool ok, Json v) {
      // Only the first reply sets the promise, because a second set_value would throw. The counter
      // is shared with the capture, so calls() still counts every reply, including repeats.
      if (++*calls == 1) promise->set_value({ok, std::move(v)});
    });
  }
  bool ready() const { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  std::optional<Answer> wait(std::chrono::seconds limit = std::chrono::seconds(10)) {
    if (future_.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return future_.get();
  }
  int calls() const { return *calls_; }

 private:
  std::future<Answer> future_;
  std::shared_ptr<std::atomic<int>> calls_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace quorvane::testing
