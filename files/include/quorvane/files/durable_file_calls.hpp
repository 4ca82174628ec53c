#pragma once
// The calls whose order makes a durable write last; tests swap them to watch
// or fail them.

namespace quorvane::files::durable_calls {

struct Calls {
  int (*fsync)(int fd);
  int (*renameat)(int from_folder, const char* from, int to_folder, const char* to);
};

// The calls in use; the system's own unless a test replaced them.
Calls& calls();

}  // namespace quorvane::files::durable_calls
