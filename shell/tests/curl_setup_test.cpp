#include <gtest/gtest.h>
#include <openssl/err.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "quorvane/shell/curl_setup.hpp"

namespace quorvane::shell {
namespace {

// What an upload or a page's HTTP request leaves behind: detached threads that
// brought curl up and hold OpenSSL state of their own, ending while the
// process exits.
[[noreturn]] void exit_while_transfer_threads_end() {
  constexpr int threads = 32;
  static std::atomic<int> ready{0};
  static std::atomic<bool> go{false};
  for (int i = 0; i < threads; ++i) {
    std::thread([] {
      if (curl_global_setup() != CURLE_OK) std::_Exit(3);
      CURL* easy = curl_easy_init();
      if (easy == nullptr) std::_Exit(4);
      curl_easy_cleanup(easy);
      ERR_clear_error();  // this thread's OpenSSL error state, freed as it ends
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
    }).detach();
  }
  while (ready.load() < threads) std::this_thread::yield();
  go.store(true);
  std::exit(0);
}

TEST(CurlSetup, TheProcessExitsCleanlyWhileTransferThreadsEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // each child starts afresh
  // Without the setup's care most of these exits crashed.
  for (int run = 0; run < 20; ++run) {
    EXPECT_EXIT(exit_while_transfer_threads_end(), ::testing::ExitedWithCode(0), "") << "run " << run;
  }
}

TEST(CurlSetup, AnswersTheOneInitialisation) {
  EXPECT_EQ(curl_global_setup(), CURLE_OK);
  EXPECT_EQ(curl_global_setup(), CURLE_OK);
  CURL* easy = curl_easy_init();
  ASSERT_NE(easy, nullptr);
  curl_easy_cleanup(easy);
}

}  // namespace
}  // namespace quorvane::shell
