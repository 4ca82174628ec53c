#pragma once
// Timing for benchmark programs that print their figure beside a baseline: the two are run in
// turn, the order swapped every round, so both see the same load on a shared machine; every
// figure is given as min / median / max over the rounds, the ratio taken round by round.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace quorvane::bench {

struct Spread {
  double min = 0, median = 0, max = 0;
};

inline Spread spread(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return {v.front(), v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2, v.back()};
}

template <class F>
double milliseconds_of(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Paired {
  std::vector<double> subject, baseline, ratio;  // ms, ms, subject / baseline
};

// `settle` runs, untimed, after each timed run, so that none leaves work behind for the next:
// a copy whose pages are still on their way to the disk slows whatever writes after it.
template <class Subject, class Baseline, class Settle>
Paired run_rounds(int rounds, Subject&& subject, Baseline&& baseline, Settle&& settle) {
  Paired p;
  const auto timed = [&](auto& f) {
    const double ms = milliseconds_of(f);
    settle();
    return ms;
  };
  for (int i = 0; i < rounds; ++i) {
    double s = 0, b = 0;
    if (i % 2 == 0) {
      s = timed(subject);
      b = timed(baseline);
    } else {
      b = timed(baseline);
      s = timed(subject);
    }
    p.subject.push_back(s);
    p.baseline.push_back(b);
    p.ratio.push_back(s / b);
  }
  return p;
}

template <class Subject, class Baseline>
Paired run_rounds(int rounds, Subject&& subject, Baseline&& baseline) {
  return run_rounds(rounds, subject, baseline, [] {});
}

inline void print_spread(const std::string& label, const std::vector<double>& values, const char* unit = "ms") {
  const Spread s = spread(values);
  std::printf("  %-44s %9.2f / %9.2f / %9.2f %s\n", label.c_str(), s.min, s.median, s.max, unit);
}

inline void print_paired(const std::string& subject, const std::string& baseline, const Paired& p) {
  std::printf("  %-44s %9s / %9s / %9s   (%zu rounds)\n", "", "min", "median", "max", p.ratio.size());
  print_spread(subject, p.subject);
  print_spread(baseline + " (baseline)", p.baseline);
  print_spread("ratio", p.ratio, "x");
}

}  // namespace quorvane::bench
