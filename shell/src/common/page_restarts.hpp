#pragma once
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace quorvane::shell {

// Whether a page whose web process died is started again: not once it has died
// kGiveUpAt times within kWindow, since a page that dies as it loads would only
// die again, and again.
class PageRestarts {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kGiveUpAt = 3;
  static constexpr auto kWindow = std::chrono::seconds(60);

  // Counts an end at `now`; answers whether to start the page again.
  bool after_end(Clock::time_point now) {
    std::erase_if(ends_, [now](Clock::time_point at) { return now - at >= kWindow; });
    ends_.push_back(now);
    return ends_.size() < kGiveUpAt;
  }
  // How many ends lie within the window up to the last one counted.
  std::size_t recent_ends() const { return ends_.size(); }

 private:
  std::vector<Clock::time_point> ends_;
};

}  // namespace quorvane::shell
