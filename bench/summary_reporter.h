// The console reporter with a short summary table after the usual per-benchmark lines: the
// figure each benchmark exists for (ns per frame, per vessel-step, per launch) and the ratios
// that decide whether the hot paths are where they should be.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  /// extraLines are printed as they are under the table, e.g. the memory figures.
  SummaryReporter(OutputOptions options, std::vector<std::string> extraLines);

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  struct Figure {
    double nanosecondsPerItem;
    int preference;  ///< a median of repetitions beats a single run
  };

  /// Nanoseconds per item of the named benchmark; negative when it did not run.
  double NanosecondsPerItem(const std::string& name) const;
  void PrintAimFrame(std::ostream& out) const;
  void PrintPerVesselStep(std::ostream& out) const;
  void PrintLaunch(std::ostream& out) const;
  void PrintBinding(std::ostream& out) const;

  std::map<std::string, Figure> figures_;
  std::vector<std::string> extraLines_;
};
