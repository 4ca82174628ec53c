#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace quorvane::shell {

// One running program per data folder, so that the store never has two
// writers. The running one holds, for its whole life, an advisory lock on the
// folder itself (nothing lying in the folder can defeat it, and a read-only
// folder locks too) and, where a regular file can be had there, one on
// "<folder>/instance.lock" as well: on a network home only that one reaches the
// server, and it is the lock earlier builds hold. The system drops both when the
// process ends, however it ends.
//
// A later start that finds either held asks the running one to present its
// window, through a socket in the user's runtime folder named by the data
// folder's identity, or, without a runtime folder, "<folder>/instance.sock"
// (where earlier builds listen too). Scoped to the folder, not to a session bus: it works
// without one, and programs with folders of their own never see each other.
class SingleInstance {
 public:
  // Takes the locks, making the folder (and any missing parent) private to the
  // user when it is missing, and opens the socket: in `runtime_dir` when given
  // (a folder of the user's own), else in the folder. Nothing when another
  // process holds a lock; throws std::system_error when the folder cannot be
  // locked at all (it cannot be made or opened, or refuses the lock).
  static std::unique_ptr<SingleInstance> acquire(const std::filesystem::path& folder,
                                                 const std::optional<std::filesystem::path>& runtime_dir = {});
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Non-blocking and close-on-exec; readable when a later start waits for an
  // answer. -1 when the socket could not be set up (the locks hold regardless).
  int listen_fd() const noexcept { return listen_fd_; }
  // Answers one waiting later start: that the window was presented, or (false)
  // nothing, and the later start tells its user itself.
  void answer_one(bool presented) noexcept;

  // Whether the folder's path still names the folder that was locked: false once
  // it has been moved or removed (a later start then makes and locks a new one
  // there, and writing by path would write into that one).
  bool holds_the_folder_at_its_path() const noexcept;
  // Makes the socket again when it has vanished from its place or been replaced
  // there, while the folder is still in place (a place in the folder's path may
  // belong to the path's next holder). True when listen_fd() changed; the old one
  // is closed.
  bool listen_again_if_lost();

 private:
  // What lies at the socket's place: nothing, or a file by its identity.
  struct Found {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const Found&) const = default;
  };
  static Found found_at(const std::filesystem::path& path) noexcept;
  // Listens at socket_ anew; records what lies there afterwards.
  void listen(bool report);

  SingleInstance() = default;
  std::filesystem::path folder_;
  int lock_fd_ = -1;       // the folder
  int file_lock_fd_ = -1;  // "instance.lock", when one could be had
  int listen_fd_ = -1;
  std::filesystem::path socket_;  // empty when no socket address can name the place
  bool shared_place_ = false;     // in the folder, where an earlier build may listen
  Found bound_;                   // our socket at the place
  Found seen_;                    // what lay there after the last try
};

// Asks the program holding the locks of `folder` to present its window, where
// it listens: the runtime folder's socket of `folder` (with `runtime_dir`), and
// "<folder>/instance.sock". True when it answered within `patience` that it did.
// The whole question, the connection included, ends within the patience.
bool ask_to_present(const std::filesystem::path& folder, std::chrono::milliseconds patience,
                    const std::optional<std::filesystem::path>& runtime_dir = {});

}  // namespace quorvane::shell
