#pragma once
#include <string>
#include <string_view>

#include "quorvane/shell/app_context.hpp"
#include "quorvane/shell/invocation.hpp"

namespace quorvane::shell {

// A plug-in owns the bridge names "<name>|<operation>".
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Called once on the main thread before the window is created.
  virtual void initialize(const AppContext& context) = 0;
  // Called on the main thread for each invocation routed to this plug-in.
  virtual void invoke(std::string_view operation, Invocation invocation) = 0;
  // The event loop ended normally; not called when a page ends the process.
  virtual void on_exit() = 0;
  // Called on the main thread when the page ended without a word (its web process
  // died): whatever it had begun and not finished, nobody will finish now. The
  // shell then loads the page again at its start.
  virtual void on_page_gone() {}
};

}  // namespace quorvane::shell
