/*
 * Tests file_size_limit_warning and raise_file_size_limit. The warning is non-empty only for
 * limits below kLeastFileSizeLimit, is a single line and quotes the byte count.
 * raise_file_size_limit lifts the soft RLIMIT_FSIZE to the hard one and returns a warning when the
 * hard limit is too low. A lowered hard limit cannot be raised again by an unprivileged process,
 * so each case runs in a forked child that sends its results back through a pipe.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "quorvane/main/process_signals.hpp"

namespace quorvane::main {
namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

TEST(FileSizeLimitWarning, OnlyBelowTheLeastLimit) {
  const struct {
    std::uint64_t bytes;
    bool warned;
  } cases[] = {{0, true}, {MiB, true}, {kLeastFileSizeLimit - 1, true}, {kLeastFileSizeLimit, false},
               {std::uint64_t{1} << 40, false}};
  for (const auto& c : cases) {
    const std::string warning = file_size_limit_warning(c.bytes);
    EXPECT_EQ(!warning.empty(), c.warned) << c.bytes;
    if (c.warned) {
      EXPECT_NE(warning.find(" is " + std::to_string(c.bytes) + " bytes"), std::string::npos) << warning;
      EXPECT_EQ(warning.find('\n'), std::string::npos) << "one line";
    }
  }
}

// What raise_file_size_limit leaves, run in a child: a lowered hard limit cannot be raised again.
struct Outcome {
  rlim_t soft;
  rlim_t hard;
  bool warned;
};

// Forks a child that sets the given limits, calls raise_file_size_limit, reads the limits back and
// writes the Outcome raw to the pipe. The parent reads it and checks that the child exited with 0.
Outcome raise_under(rlim_t soft, rlim_t hard) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    rlimit limit{soft, hard};
    // Exit code 2 marks a failed setrlimit and 3 marks a short write; either fails the parent's
    // status check.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    const bool warned = !raise_file_size_limit().empty();
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const Outcome out{limit.rlim_cur, limit.rlim_max, warned};
    const bool sent = ::write(fds[1], &out, sizeof out) == static_cast<ssize_t>(sizeof out);
    ::_exit(sent ? 0 : 3);
  }
  ::close(fds[1]);
  Outcome out{};
  const bool got = ::read(fds[0], &out, sizeof out) == static_cast<ssize_t>(sizeof out);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_TRUE(got);
  return out;
}

TEST(RaiseFileSizeLimit, TheSoftLimitRisesToTheHardOneAndALowHardOneIsToldOf) {
  rlimit now{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &now), 0);
  // The first case keeps the current hard limit and expects a warning only if that limit is finite
  // and below the least limit.
  const struct {
    rlim_t soft, hard;
    rlim_t soft_after;
    bool warned;
  } cases[] = {
      {MiB, now.rlim_max, now.rlim_max, now.rlim_max != RLIM_INFINITY && now.rlim_max < kLeastFileSizeLimit},
      {MiB, 4 * MiB, 4 * MiB, true},
      {MiB, MiB, MiB, true},
      {kLeastFileSizeLimit, kLeastFileSizeLimit, kLeastFileSizeLimit, false},
  };
  for (const auto& c : cases) {
    // Skips any case needing a hard limit above the current one, because the child could not raise
    // its hard limit and would exit with 2.
    if (c.hard != RLIM_INFINITY && now.rlim_max != RLIM_INFINITY && c.hard > now.rlim_max) continue;
    const Outcome out = raise_under(c.soft, c.hard);
    EXPECT_EQ(out.soft, c.soft_after) << c.soft << ":" << c.hard;
    // The hard limit is never changed, only the soft one.
    EXPECT_EQ(out.hard, c.hard) << c.soft << ":" << c.hard;
    EXPECT_EQ(out.warned, c.warned) << c.soft << ":" << c.hard;
  }
}

}  // namespace
}  // namespace quorvane::main
