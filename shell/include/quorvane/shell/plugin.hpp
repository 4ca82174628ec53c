#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "quorvane/shell/app_context.hpp"
#include "quorvane/shell/invocation.hpp"

namespace quorvane::shell {

// Throws std::runtime_error, saying why, when the data folder's path no longer
// names the folder the application holds (moved or removed while it runs): then
// nothing may be written there, for a later start may own what lies there now.
using DataFolderCheck = std::function<void()>;

// A plug-in owns the bridge names "<name>|<operation>".
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Called once, before initialize, by an application that holds its data folder:
  // the check to make before each write there.
  virtual void check_data_folder_with(DataFolderCheck check) { (void)check; }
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
