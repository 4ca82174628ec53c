#pragma once
#include <string>

namespace quorvane::testing {

struct Run {
  int status;  // exit status; 124 when the time limit ended the run
  std::string out, err;
};

// Runs quorvane-invoke NAME JSON; a run still going after `limit_seconds` is
// ended, so a command that waits for ever fails its test instead of hanging it.
Run invoke(const std::string& name, const std::string& json, int limit_seconds = 120);

// The same with `input` as the program's standard input.
Run invoke_with_input(const std::string& name, const std::string& json, const std::string& input,
                      int limit_seconds = 120);

// The same under a limit of `bytes` on the size of any file the program writes (ulimit -f).
Run invoke_with_file_size_limit(const std::string& name, const std::string& json, unsigned long bytes,
                                int limit_seconds = 120);

}  // namespace quorvane::testing
