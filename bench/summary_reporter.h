// The console reporter with a short summary table after the usual per-benchmark lines: each
// benchmark family's part (bench/benchmark_family.h) with the figure each benchmark exists
// for (ns per frame, per vessel-step, per launch, ...) and the ratios that decide whether the
// hot paths are where they should be.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/benchmark_family.h"

class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  /// extraLines are printed as they are under the table, e.g. the memory figures.
  SummaryReporter(OutputOptions options, std::vector<std::string> extraLines);

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  SummaryFigures figures_;
  std::vector<std::string> extraLines_;
};
