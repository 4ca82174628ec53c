/*
 * Extends the console reporter with a closing comparison table. ReportRuns stores one time per run
 * name, preferring the "median" aggregate over a plain iteration run, and still passes every run
 * to the normal console output. Finalize prints that output, then pairs each name that contains
 * "/subject/" with the same name carrying "/baseline/", printing both times and their ratio. Names
 * appear in the order they were first seen.
 */
#pragma once
// Console output plus, at the end, each benchmark's time beside the one it
// is compared with ("library" against "openssl", "dispatch" against "direct").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quorvane::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colour is used only when stdout is a terminal. Both names are stored wrapped in slashes, so a
  // match needs a whole path segment: "library" does not match "libraryX".
  RatioReporter(std::string subject, std::string baseline)
      : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular),
        subject_("/" + std::move(subject) + "/"),
        baseline_("/" + std::move(baseline) + "/") {}

  // The median over repetitions when there are several (the machine is
  // shared and noisy), else the single run.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string name = run.run_name.str();
      // An aggregate other than the median, such as mean or stddev, is dropped. An iteration run
      // arriving after a median for the same name does not overwrite that median.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      if (run.run_type == Run::RT_Iteration && medians_.count(name)) continue;
      if (!times_.count(name)) order_.push_back(name);
      times_[name] = run.GetAdjustedRealTime();
      units_[name] = benchmark::GetTimeUnitString(run.time_unit);
      if (run.run_type == Run::RT_Aggregate) medians_[name] = true;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-48s %14s %14s %7s\n", ("case: " + trim(subject_) + " against " + trim(baseline_)).c_str(),
                trim(subject_).c_str(), trim(baseline_).c_str(), "ratio");
    for (const std::string& name : order_) {
      // For example "sm3_pair/library/1048576" gives the partner "sm3_pair/openssl/1048576" and
      // the label "sm3_pair/1048576". A name with no partner is left out of the table.
      const auto at = name.find(subject_);
      if (at == std::string::npos) continue;
      std::string other = name;
      other.replace(at, subject_.size(), baseline_);
      if (!times_.count(other)) continue;
      std::string label = name;
      label.replace(at, subject_.size(), "/");
      std::printf("%-48s %11.3f %-2s %11.3f %-2s %7.3f\n", label.c_str(), times_[name], units_[name].c_str(),
                  times_[other], units_[other].c_str(), times_[name] / times_[other]);
    }
    std::fflush(stdout);
  }

 private:
  // Strips the first and last character, so "/library/" becomes "library". It assumes at least two
  // characters, which the constructor's added slashes guarantee.
  static std::string trim(const std::string& s) { return s.substr(1, s.size() - 2); }

  std::string subject_, baseline_;
  std::vector<std::string> order_;
  std::map<std::string, double> times_;
  std::map<std::string, std::string> units_;
  std::map<std::string, bool> medians_;
};

}  // namespace quorvane::bench
