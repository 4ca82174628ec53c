// Uploads files of 32 MiB and 256 MiB to a loopback receiver (its own
// process), beside `curl -F` of the same file to the same receiver, and
// reports throughput and each uploader's peak resident memory.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "quorvane/fakes/fake_receiver.hpp"
#include "quorvane/resume/upload.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One measured upload. `ok` is false on a default-constructed Run, which is what the early failure
// returns give.
struct Run {
  double seconds = 0;
  long peak_kib = 0;  // ru_maxrss of the uploading process
  long grown_kib = 0;  // ours: VmHWM at the end less VmRSS before the upload
  bool ok = false;
};

// Reads a line such as "VmRSS:   12345 kB": atol skips the spaces and stops at " kB", giving
// 12345. Returns -1 when the field is missing.
long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  }
  return -1;
}

// The receiver lives in a child so that its buffers do not count for us.
pid_t start_receiver(std::uint16_t& port, int& stop_pipe) {
  // port_pipe carries the listening port from child to parent. The stop pipe keeps the child alive
  // until the parent closes its write end, at which point read returns 0.
  int port_pipe[2], stop[2];
  if (::pipe(port_pipe) != 0 || ::pipe(stop) != 0) std::exit(1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(port_pipe[0]);
    ::close(stop[1]);
    quorvane::fakes::ReceiverOptions options;
    options.keep_bodies = false;
    options.read_size = 256 * 1024;
    quorvane::fakes::FakeReceiver receiver(options);
    // The port is sent as a raw uint16_t, and the parent reads exactly that many bytes.
    const std::uint16_t p = receiver.port();
    if (::write(port_pipe[1], &p, sizeof p) != sizeof p) ::_exit(1);
    char c;
    while (::read(stop[0], &c, 1) > 0) {
    }
    ::_exit(0);  // skip the receiver's orderly shutdown
  }
  ::close(port_pipe[1]);
  ::close(stop[0]);
  // Blocks until the child's receiver is listening, so no upload starts before a port exists.
  if (::read(port_pipe[0], &port, sizeof port) != sizeof port) std::exit(1);
  ::close(port_pipe[0]);
  stop_pipe = stop[1];
  return pid;
}

// wait4 returns the child's resource usage along with its status. The time runs from the caller's
// `start`, so it includes spawning and exiting the child.
Run wait_child(pid_t pid, Clock::time_point start) {
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.peak_kib = usage.ru_maxrss;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// The upload runs in a forked child so its peak memory is measured apart from this process and the
// receiver. The child's RSS is sampled before the upload and its high-water mark after, and the
// difference is sent through `report`.
Run upload_with_ours(const std::string& url, const std::string& file) {
  int report[2];
  if (::pipe(report) != 0) return {};
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    const long before = status_kib("VmRSS:");
    std::promise<bool> done;
    quorvane::resume::upload_file(
        url, file, {{"client-id", "bench"}, {"hid", "bench"}},
        [&](quorvane::Json reply) { done.set_value(!reply.contains("code") || reply["code"] == 200); },
        [&](std::string) { done.set_value(false); });
    // Waits until either the reply callback or the error callback fulfils the promise. A reply
    // with no "code" field, or with code 200, counts as success.
    const bool ok = done.get_future().get();
    // The child exits 0 only when the reply succeeded and the reported progress equals the total.
    const auto progress = quorvane::resume::query_upload_progress();
    const long grown = status_kib("VmHWM:") - before;
    if (::write(report[1], &grown, sizeof grown) != sizeof grown) ::_exit(1);
    ::_exit(ok && progress["progress"] == progress["total"] ? 0 : 1);
  }
  ::close(report[1]);
  long grown = -1;
  // If the child dies before reporting, growth stays at -1 in the table.
  if (::read(report[0], &grown, sizeof grown) != sizeof grown) grown = -1;
  ::close(report[0]);
  Run run = wait_child(pid, start);
  run.grown_kib = grown;
  return run;
}

Run upload_with_curl(const std::string& url, const std::string& file) {
  const std::string form = "file=@" + file;
  // --noproxy "*" keeps curl from sending loopback traffic through a proxy set in the environment.
  // -o /dev/null discards the response.
  std::vector<std::string> args = {"curl", "-sS", "-o", "/dev/null", "--noproxy", "*", "-F", form, url};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  // A failed spawn returns a default Run, whose ok is false.
  if (::posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return {};
  return wait_child(pid, start);
}

// Fills the file with mt19937_64 output seeded by its size, 8 bytes per word, in 1 MiB blocks. The
// last write is clipped to size - written, so 32 MiB is exactly 32 full blocks.
void make_file(const std::string& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  std::mt19937_64 random(size);
  for (std::size_t written = 0; written < size; written += block.size()) {
    for (std::size_t i = 0; i < block.size(); i += 8) {
      const auto word = random();
      std::memcpy(block.data() + i, &word, 8);
    }
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
  }
}

// Keeps the fastest time but the largest memory figures, and sets ok only if every round
// succeeded. seconds starts at 1e9 so the first round always replaces it.
Run best_of(int rounds, const std::function<Run()>& once) {
  Run best;
  best.seconds = 1e9;
  best.ok = true;
  for (int i = 0; i < rounds; ++i) {
    const Run run = once();
    best.ok = best.ok && run.ok;
    if (run.seconds < best.seconds) best.seconds = run.seconds;
    best.peak_kib = std::max(best.peak_kib, run.peak_kib);
    best.grown_kib = std::max(best.grown_kib, run.grown_kib);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // At least one round, so best_of always measures something.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::uint16_t port = 0;
  int stop_pipe = -1;
  const pid_t receiver = start_receiver(port, stop_pipe);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/receiver/bench/upload";
  const fs::path dir = fs::temp_directory_path() / ("qv-bench-upload-" + std::to_string(::getpid()));
  fs::create_directories(dir);

  std::printf("%-8s %14s %14s %8s %15s %15s %15s\n", "file", "upload_file", "curl -F", "ratio",
              "peak RSS ours", "growth ours", "peak RSS curl");
  bool all_ok = true;
  for (const std::size_t mib : {32u, 256u}) {
    const std::string file = (dir / ("file-" + std::to_string(mib))).string();
    // mib << 20 converts to bytes; 32 gives 33554432.
    make_file(file, mib << 20);
    const Run ours = best_of(rounds, [&] { return upload_with_ours(url, file); });
    const Run curl = best_of(rounds, [&] { return upload_with_curl(url, file); });
    fs::remove(file);
    all_ok = all_ok && ours.ok && curl.ok;
    // A rate in MiB/s; for example, 256 MiB in 0.5 s gives 512. The ratio is above 1 when
    // upload_file is faster.
    const double ours_rate = static_cast<double>(mib) / ours.seconds;
    const double curl_rate = static_cast<double>(mib) / curl.seconds;
    std::printf("%4zu MiB %9.0f MiB/s %9.0f MiB/s %8.2f %11ld KiB %11ld KiB %11ld KiB%s\n", mib,
                ours_rate, curl_rate, ours_rate / curl_rate, ours.peak_kib, ours.grown_kib,
                curl.peak_kib,
                ours.ok && curl.ok ? "" : "  (a run failed)");
  }
  // Closing the stop pipe ends the child's read loop. waitpid then reaps the receiver before the
  // exit code is returned.
  fs::remove_all(dir);
  ::close(stop_pipe);
  ::waitpid(receiver, nullptr, 0);
  return all_ok ? 0 : 1;
}
