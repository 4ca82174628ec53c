/*
 * While in scope, the recorder swaps the durable_calls hooks for recording versions and restores
 * the saved hooks on destruction. The log and the fail flag are static and shared, so each new
 * recorder clears them.
 */
#pragma once
// Records the durable writer's flushes and renames, in order, while in scope.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "quorvane/files/durable_file_calls.hpp"

namespace quorvane::files::testing {

struct DurableCall {
  std::string what;  // "fsync file", "fsync folder", "rename"
  std::filesystem::path path;  // what was flushed, or the rename's target
  std::filesystem::path from;  // the rename's source
};

class DurableCallsRecorder {
 public:
  // The hooks in place before are saved first so the destructor can put them back.
  DurableCallsRecorder() : saved_(durable_calls::calls()) {
    log().clear();
    fail_rename() = false;
    durable_calls::calls() = {record_fsync, record_rename};
  }
  ~DurableCallsRecorder() { durable_calls::calls() = saved_; }
  DurableCallsRecorder(const DurableCallsRecorder&) = delete;
  DurableCallsRecorder& operator=(const DurableCallsRecorder&) = delete;

  const std::vector<DurableCall>& calls() const { return log(); }
  void fail_renames() { fail_rename() = true; }

 private:
  static std::vector<DurableCall>& log() {
    static std::vector<DurableCall> entries;
    return entries;
  }
  static bool& fail_rename() {
    static bool fail = false;
    return fail;
  }
  // The path is read from the /proc link of the descriptor and is empty if that read fails.
  static std::filesystem::path path_of(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::error_code ec;
    return std::filesystem::read_symlink(link, ec);
  }
  static int record_fsync(int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    // fstat tells a directory descriptor from a file descriptor. The call is logged before the
    // real fsync runs.
    log().push_back({S_ISDIR(st.st_mode) ? "fsync folder" : "fsync file", path_of(fd), {}});
    return ::fsync(fd);
  }
  static int record_rename(int from_folder, const char* from, int to_folder, const char* to) {
    // The rename is logged even when it is then made to fail.
    log().push_back({"rename", path_of(to_folder) / to, path_of(from_folder) / from});
    if (fail_rename()) {
      // EXDEV makes the rename fail the way a rename across file systems would.
      errno = EXDEV;
      return -1;
    }
    return ::renameat(from_folder, from, to_folder, to);
  }

  durable_calls::Calls saved_;
};

}  // namespace quorvane::files::testing
