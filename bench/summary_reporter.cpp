/*
 * Prints the usual console lines as runs arrive, keeps at most one figure from each run in
 * figures_ on the side, and has the families write the summary from those figures after the base
 * class has finalized.
 */
#include "bench/summary_reporter.h"

#include <ostream>
#include <utility>

SummaryReporter::SummaryReporter(OutputOptions options, std::vector<std::string> extraLines)
    : ConsoleReporter(options), extraLines_(std::move(extraLines)) {}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  const std::vector<const BenchmarkFamily*> families = BenchmarkFamilies();
  for (const Run& run : runs) {
    if (run.error_occurred) {
      continue;
    }
    // Handed to Keep with the figure: 2 for a median, 1 for a plain iteration run. Other
    // aggregates, such as a mean or a standard deviation, give no figure.
    int preference = 0;
    if (run.run_type == Run::RT_Iteration) {
      preference = 1;
    } else if (run.aggregate_name == "median") {
      preference = 2;
    } else {
      continue;
    }
    // The first of the families' per-item counters that the run carries is its figure.
    bool kept = false;
    for (const BenchmarkFamily* family : families) {
      for (const char* counterName : family->perItemCounters) {
        const auto counter = run.counters.find(counterName);
        if (!kept && counter != run.counters.end()) {
          // The factor turns seconds into nanoseconds: 2.5e-7 is kept as 250.
          figures_.Keep(run.run_name.str(), counter->second.value * 1e9, preference);
          kept = true;
        }
      }
    }
  }
}

void SummaryReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::ostream& out = GetOutputStream();
  out << "\n== Summary ==\n";
  for (const BenchmarkFamily* family : BenchmarkFamilies()) {
    if (family->printSummary) {
      family->printSummary(figures_, out);
    }
  }
  if (!extraLines_.empty()) {
    out << '\n';
  }
  for (const std::string& line : extraLines_) {
    out << line << '\n';
  }
  out << std::flush;
}
