#pragma once
// Console output plus, at the end, each benchmark's time beside the one it
// is compared with ("library" against "openssl", "dispatch" against "direct").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quorvane::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string subject, std::string baseline)
      : subject_(std::move(subject)), baseline_(std::move(baseline)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        const std::string name = run.benchmark_name();
        if (!samples_.count(name)) order_.push_back(name);
        samples_[name].push_back(run.GetAdjustedRealTime());
        units_[name] = benchmark::GetTimeUnitString(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Medians over the repetitions: the machine is shared and noisy.
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (auto& [name, v] : samples_) {
      std::sort(v.begin(), v.end());
      times_[name] = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    std::printf("\nmedian of the repetitions\n%-44s %14s %14s %8s\n", ("case (" + subject_ + " vs " + baseline_ + ")").c_str(),
                subject_.c_str(), baseline_.c_str(), "ratio");
    for (const std::string& name : order_) {
      const auto at = name.find("/" + subject_);
      if (at == std::string::npos) continue;
      std::string other = name;
      other.replace(at, subject_.size() + 1, "/" + baseline_);
      if (!times_.count(other)) continue;
      std::string label = name;
      label.erase(at, subject_.size() + 1);
      std::printf("%-44s %11.3f %-2s %11.3f %-2s %8.3f\n", label.c_str(), times_[name],
                  units_[name].c_str(), times_[other], units_[other].c_str(), times_[name] / times_[other]);
    }
  }

 private:
  std::string subject_, baseline_;
  std::vector<std::string> order_;
  std::map<std::string, std::vector<double>> samples_;
  std::map<std::string, double> times_;
  std::map<std::string, std::string> units_;
};

}  // namespace quorvane::bench
