#pragma once
// A subject and its baseline timed alternately inside one benchmark, one run
// of each per iteration (order swapped every time), so that both see the same
// load on a shared, noisy machine. Reported as counters: the median time of
// each and the per-iteration ratios subject / baseline, each as min, median
// and max over the iterations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace quorvane::bench {

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

template <class F>
double seconds_of(F& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct PairNames {
  std::string subject;   // e.g. "library"
  std::string baseline;  // e.g. "openssl"
  double unit = 1e3;     // seconds to the unit shown (1e3: ms, 1e6: us)
  std::string unit_name = "ms";
};

template <class Subject, class Baseline>
void run_paired(benchmark::State& state, const PairNames& names, Subject subject, Baseline baseline,
                double bytes = 0) {
  std::vector<double> ts, tb, ratio;
  bool subject_first = true;
  for (auto _ : state) {
    double s = 0, b = 0;
    if (subject_first) {
      s = seconds_of(subject);
      b = seconds_of(baseline);
    } else {
      b = seconds_of(baseline);
      s = seconds_of(subject);
    }
    subject_first = !subject_first;
    ts.push_back(s);
    tb.push_back(b);
    ratio.push_back(s / b);
  }
  const double ms = median(ts), mb = median(tb);
  auto spread = [&state](const std::string& name, const std::vector<double>& v, double unit) {
    state.counters[name + "_min"] = *std::min_element(v.begin(), v.end()) * unit;
    state.counters[name] = median(v) * unit;
    state.counters[name + "_max"] = *std::max_element(v.begin(), v.end()) * unit;
  };
  spread(names.subject + "_" + names.unit_name, ts, names.unit);
  spread(names.baseline + "_" + names.unit_name, tb, names.unit);
  if (bytes > 0) {
    state.counters[names.subject + "_MiB/s"] = bytes / ms / (1 << 20);
    state.counters[names.baseline + "_MiB/s"] = bytes / mb / (1 << 20);
  }
  spread("ratio", ratio, 1);
}

}  // namespace quorvane::bench
