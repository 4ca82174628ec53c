/*
 * UniqueFd closes its descriptor once, either on destruction or through close(), which returns
 * close's result.
 */
#include "quorvane/files/unique_fd.hpp"

#include <unistd.h>

namespace quorvane::files {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::close() {
  const int fd = fd_;
  fd_ = -1;
  return fd >= 0 ? ::close(fd) : 0;
}

}  // namespace quorvane::files
