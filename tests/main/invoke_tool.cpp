/*
 * Runs the quorvane-invoke program at QV_INVOKE_PATH as a child process through the shell.
 * Standard input comes from a temporary file, and standard output and error are captured into
 * files that are read back. The three public functions differ only in the input text and an
 * optional command prefix; prlimit adds a file-size limit. Every run is wrapped in timeout so a
 * hung program cannot stall the tests.
 */
#include "invoke_tool.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace quorvane::testing {

namespace {

// `wrapper` runs the program (a command line ending in a blank), or is empty.
Run run_tool(const std::string& wrapper, const std::string& name, const std::string& json, const std::string& input,
             int limit_seconds) {
  // The process id plus a per-process counter gives each call its own folder.
  static int runs = 0;
  auto dir = std::filesystem::temp_directory_path() /
             ("qv-invoke-" + std::to_string(::getpid()) + "-" + std::to_string(++runs));
  std::filesystem::create_directories(dir);
  // Single-quotes a shell word and turns each ' into '\'', so a'b becomes 'a'\''b'.
  auto quote = [](const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  };
  if (FILE* f = std::fopen((dir / "in").c_str(), "wb")) {
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
  }
  // timeout ends the run after limit_seconds and kills it 5 seconds later if it is still alive.
  // The wrapper is joined directly to the program path, so it must end in a blank.
  std::string cmd = "timeout --kill-after=5 " + std::to_string(limit_seconds) + " " + wrapper + quote(QV_INVOKE_PATH) +
                    " " + quote(name) + " " + quote(json) + " <" + (dir / "in").string() + " >" + (dir / "out").string() + " 2>" +
                    (dir / "err").string();
  int status = std::system(cmd.c_str());
  auto slurp = [](const std::filesystem::path& p) {
    std::string s;
    if (FILE* f = std::fopen(p.c_str(), "rb")) {
      std::array<char, 4096> buf;
      for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), f)) > 0;) s.append(buf.data(), n);
      std::fclose(f);
    }
    return s;
  };
  // The status is -1 when the shell did not exit normally, for example when it was ended by a
  // signal.
  Run r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir / "out"), slurp(dir / "err")};
  std::filesystem::remove_all(dir);
  return r;
}

}  // namespace

Run invoke(const std::string& name, const std::string& json, int limit_seconds) {
  return run_tool({}, name, json, {}, limit_seconds);
}

Run invoke_with_input(const std::string& name, const std::string& json, const std::string& input,
                      int limit_seconds) {
  return run_tool({}, name, json, input, limit_seconds);
}

Run invoke_with_file_size_limit(const std::string& name, const std::string& json, unsigned long bytes,
                                int limit_seconds) {
  // The prefix's trailing blank separates it from the quoted program path.
  return run_tool("prlimit --fsize=" + std::to_string(bytes) + " ", name, json, {}, limit_seconds);
}

}  // namespace quorvane::testing
