#pragma once
#include <functional>
#include <span>

#include "quorvane/main/command_table.hpp"

namespace quorvane::main {

// Runs a job on some worker; the real one is the process's thread pool.
using Spawn = std::function<void(std::function<void()>)>;

// The dispatcher over any table and any worker pool (tests use their own).
void dispatch_with(std::span<const CommandSpec> table, const Spawn& spawn, shell::Invocation invocation);

// Posts onto the process-wide worker pool.
void spawn_on_worker_pool(std::function<void()> job);

}  // namespace quorvane::main
