#pragma once
// The durable writer's temporary files: their names, and the tidy-up of those that killed
// writers left behind.
#include <string>
#include <string_view>

namespace quorvane::files::temporaries {

// A fresh name of fixed length, whatever the target's: ".qv-<16 hex>-<8 hex>.tmp", the last
// digits a check of the first, so that a file that only looks like one is told apart.
std::string fresh_name();
bool is_ours(std::string_view name);

// Takes the writer's lock on a temporary just made: false when a tidy-up got to it first (then
// it is being removed, and the writer makes another). Until release(), this process's own
// tidy-ups leave it alone too: where locks are per process (NFS emulates flock with them), our
// own lock would not keep them off.
bool lock_new(int fd);
// Before the temporary's descriptor is closed, whether it was renamed or removed.
void release(int fd) noexcept;

// The tidy-up of remove_stale_temporaries in the folder open as `folder_fd` (an O_PATH
// descriptor serves). Never throws and never waits on a lock.
void remove_stale(int folder_fd, std::string_view target_name, std::string_view legacy_mark) noexcept;

}  // namespace quorvane::files::temporaries
