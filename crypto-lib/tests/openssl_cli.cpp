/*
 * Runs the openssl program with files standing in for its three standard streams and returns its
 * exit status and output. TempDir makes a unique directory under the system temp path and removes
 * it recursively on destruction. run_openssl makes one TempDir per call, and its output files are
 * read only after the child has exited and before that directory is removed.
 */
#include "openssl_cli.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace quorvane::crypto::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // mkdtemp fills in the trailing XXXXXX in place, so the pattern must be a mutable string that is
  // read back afterwards.
  std::string pattern = (fs::temp_directory_path() / "qv-crypto-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; a removal that fails is ignored.
  fs::remove_all(path_, ignored);
}

fs::path TempDir::write(const std::string& name, ByteView data) const {
  const fs::path file = path_ / name;
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // The stream state is checked after the write, so a failed open and a failed write both throw
  // here.
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

Bytes read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

CliResult run_openssl(const std::vector<std::string>& args, ByteView input) {
  TempDir dir;
  const fs::path in_file = dir.write("stdin", input);
  const fs::path out_file = dir.path() / "stdout";
  const fs::path err_file = dir.path() / "stderr";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  std::vector<std::string> argv_text{QV_OPENSSL_CLI};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers point into argv_text, so argv_text must outlive the spawn call.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // The action list is released before the rc check, so the failure path frees it too.
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::system_error(rc, std::generic_category(), "cannot run openssl");
  int status = 0;
  // A wait interrupted by a signal is retried instead of thrown.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
  }
  CliResult result;
  // A child ended by a signal reports -1, the same value as the CliResult default.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = read_file(out_file);
  const Bytes err = read_file(err_file);
  result.err.assign(err.begin(), err.end());
  return result;
}

}  // namespace quorvane::crypto::testing
