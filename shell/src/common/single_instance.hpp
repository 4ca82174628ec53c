#pragma once
#include <chrono>
#include <filesystem>
#include <memory>

namespace quorvane::shell {

// One running program per data folder, so that the store never has two
// writers. The running one holds an advisory lock on the folder itself for its
// whole life (the system drops it when the process ends, however it ends):
// nothing lying in the folder can defeat it, and a read-only folder locks too.
// A later start that finds it held asks the running one, through the socket
// "<folder>/instance.sock", to present its window. Scoped to the folder, not
// to a session bus: it works without one, and programs with folders of their
// own never see each other.
class SingleInstance {
 public:
  // Takes the lock, making the folder when it is missing, and opens the socket.
  // Nothing when another process holds the lock; throws std::system_error when
  // no lock can be had (the folder cannot be made or opened, or refuses it).
  static std::unique_ptr<SingleInstance> acquire(const std::filesystem::path& folder);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Non-blocking and close-on-exec; readable when a later start waits for an
  // answer. -1 when the socket could not be set up (the lock holds regardless).
  int listen_fd() const noexcept { return listen_fd_; }
  // Answers one waiting later start: that the window was presented, or (false)
  // nothing, and the later start tells its user itself.
  void answer_one(bool presented) noexcept;

 private:
  SingleInstance() = default;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::filesystem::path socket_;
};

// Asks the program holding the lock of `folder` to present its window; true
// when it answered within `patience` that it did. The whole question, the
// connection included, ends within the patience.
bool ask_to_present(const std::filesystem::path& folder, std::chrono::milliseconds patience);

}  // namespace quorvane::shell
