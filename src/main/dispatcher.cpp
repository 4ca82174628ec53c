/*
 * Routes a named invocation to its command. Unknown names are rejected, Inline commands are
 * decoded and run on the calling thread, and Task commands are handed to a spawn function, which
 * by default posts to a process-wide thread pool. run decodes the arguments and passes them,
 * together with the invocation, to the body, which then owns it.
 */
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <algorithm>
#include <memory>
#include <thread>

#include "quorvane/main/dispatch_core.hpp"
#include "quorvane/main/dispatcher.hpp"

namespace quorvane::main {

namespace {

void run(const CommandSpec& spec, shell::Invocation inv) {
  auto decoded = decode_args(spec, inv.args());
  // A decoding failure rejects the call with the decoder's text and never reaches the body.
  if (auto* error = std::get_if<std::string>(&decoded)) {
    inv.reject(*error);
    return;
  }
  try {
    spec.body(std::move(std::get<DecodedArgs>(decoded)), std::move(inv));
  } catch (const std::exception&) {
    // The body owned the invocation; its destructor has rejected it if unanswered.
  }
}

asio::thread_pool& worker_pool() {
  // Never destroyed: tasks still running at exit are abandoned, not joined.
  static auto* pool = new asio::thread_pool(std::max(4u, std::thread::hardware_concurrency()));
  return *pool;
}

}  // namespace

void spawn_on_worker_pool(std::function<void()> job) { asio::post(worker_pool(), std::move(job)); }

void dispatch_with(std::span<const CommandSpec> table, const Spawn& spawn, shell::Invocation inv) {
  const CommandSpec* spec = find_command(table, inv.name());
  if (!spec) {
    inv.reject("command " + inv.name() + " not found");
    return;
  }
  if (spec->mode == CommandMode::Inline) {
    run(*spec, std::move(inv));
    return;
  }
  // Held through a shared pointer so that the job lambda is copyable, as std::function requires;
  // the job moves the invocation out once when it runs.
  auto shared = std::make_shared<shell::Invocation>(std::move(inv));
  spawn([spec, shared]() { run(*spec, std::move(*shared)); });
}

void dispatch_command(shell::Invocation invocation) {
  dispatch_with(command_table(), spawn_on_worker_pool, std::move(invocation));
}

}  // namespace quorvane::main
