#pragma once
#include "quorvane/shell/invocation.hpp"

namespace quorvane::main {

// Answers one named-command invocation: inline commands before returning,
// task commands later from the worker pool.
void dispatch_command(shell::Invocation invocation);

}  // namespace quorvane::main
