/*
 * Sets process-wide signal handling and raises the file-size limit, returning a warning when the
 * limit stays too small for the web view's messages.
 */
#include "quorvane/main/process_signals.hpp"

#include <signal.h>
#include <sys/resource.h>

namespace quorvane::main {

void set_process_signals() { ::signal(SIGXFSZ, SIG_IGN); }

std::string file_size_limit_warning(std::uint64_t bytes) {
  if (bytes >= kLeastFileSizeLimit) return {};
  return "quorvane: the file-size limit (ulimit -f) is " + std::to_string(bytes) +
         " bytes and cannot be raised; answers to the page larger than that (a restore, photos) are lost, "
         "raise the hard limit to at least " + std::to_string(kLeastFileSizeLimit) + " bytes";
}

std::string raise_file_size_limit() {
  rlimit limit{};
  // If the limit cannot be read, nothing is reported.
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return {};
  if (limit.rlim_cur != limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // If raising fails, the old limit is kept and is checked below.
    if (::setrlimit(RLIMIT_FSIZE, &raised) == 0) limit = raised;
  }
  // An unlimited limit needs no warning; a finite one is compared with kLeastFileSizeLimit, 64 <<
  // 20 = 67108864 bytes.
  if (limit.rlim_cur == RLIM_INFINITY) return {};
  return file_size_limit_warning(limit.rlim_cur);
}

}  // namespace quorvane::main
