/*
 * Tests PageRestarts, which decides from the times of a page's ends whether to start it again.
 * after_end returns false once three ends fall less than a minute apart from first to third, and
 * keeps returning false while ends keep coming close. recent_ends counts the ends it weighs.
 */
#include "common/page_restarts.hpp"

#include <gtest/gtest.h>

namespace quorvane::shell {
namespace {

using std::chrono::seconds;

TEST(PageRestarts, APageThatKeepsDyingIsGivenUpAtTheThirdEndWithinAMinute) {
  PageRestarts restarts;
  const auto t0 = PageRestarts::Clock::time_point{} + seconds(1000);
  EXPECT_TRUE(restarts.after_end(t0));
  EXPECT_TRUE(restarts.after_end(t0 + seconds(1)));
  EXPECT_FALSE(restarts.after_end(t0 + seconds(2)));
  EXPECT_EQ(restarts.recent_ends(), 3u);
  EXPECT_FALSE(restarts.after_end(t0 + seconds(3))) << "and stays given up while the ends come close together";
}

TEST(PageRestarts, EndsFurtherApartThanTheWindowAreEachStartedAgain) {
  const struct {
    int seconds_apart;
    bool third_started;
  } cases[] = {{1, false}, {29, false}, {30, true}, {59, true}, {60, true}, {600, true}};
  for (const auto& c : cases) {
    PageRestarts restarts;
    const auto t0 = PageRestarts::Clock::time_point{} + seconds(1000);
    ASSERT_TRUE(restarts.after_end(t0)) << c.seconds_apart;
    ASSERT_TRUE(restarts.after_end(t0 + seconds(c.seconds_apart))) << c.seconds_apart;
    EXPECT_EQ(restarts.after_end(t0 + seconds(2 * c.seconds_apart)), c.third_started) << c.seconds_apart;
  }
}

}  // namespace
}  // namespace quorvane::shell
