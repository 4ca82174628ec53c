#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "quorvane/json/json.hpp"

namespace quorvane::shell {

// One call of a named command from a page. It is answered exactly once: the
// first resolve or reject wins, later ones are ignored, and an invocation that
// is destroyed unanswered rejects itself so no promise is left waiting.
// Answers may be given from any thread; the bridge hops to its own.
class Invocation {
 public:
  // ok = true: resolve with value; ok = false: reject, value is the error text.
  using Answer = std::function<void(bool ok, Json value)>;

  Invocation(std::string name, Json args, Answer answer)
      : state_(std::make_unique<State>(std::move(name), std::move(args), std::move(answer))) {}
  Invocation(Invocation&&) noexcept = default;
  Invocation& operator=(Invocation&& other) noexcept {
    if (this != &other) {
      drop();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Invocation(const Invocation&) = delete;
  Invocation& operator=(const Invocation&) = delete;
  ~Invocation() { drop(); }

  const std::string& name() const { return state_->name; }
  const Json& args() const { return state_->args; }

  void resolve(Json value) { answer(true, std::move(value)); }
  void reject(const std::string& message) { answer(false, Json(message)); }

  bool answered() const {
    std::lock_guard lock(state_->mutex);
    return !state_->answer;
  }

 private:
  struct State {
    State(std::string n, Json a, Answer f) : name(std::move(n)), args(std::move(a)), answer(std::move(f)) {}
    std::string name;
    Json args;
    Answer answer;
    std::mutex mutex;
  };

  void answer(bool ok, Json value) {
    Answer fn;
    {
      std::lock_guard lock(state_->mutex);
      fn = std::exchange(state_->answer, nullptr);
    }
    if (fn) fn(ok, std::move(value));
  }

  void drop() {
    if (state_) answer(false, Json("command " + state_->name + " ended without an answer"));
  }

  std::unique_ptr<State> state_;
};

using CommandHandler = std::function<void(Invocation)>;

}  // namespace quorvane::shell
