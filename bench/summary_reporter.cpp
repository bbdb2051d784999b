#include "bench/summary_reporter.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <utility>

#include "bench/binding_bench.h"
#include "bench/host_bench.h"

namespace {

// The counters through which each benchmark reports seconds per item (a frame, a vessel-step,
// a launch); the first one a run carries is its figure.
constexpr const char* kPerItemCounters[] = {"per_frame", "per_vessel_step", "per_launch", "per_binding",
                                            "per_call"};

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string FormatNanoseconds(double nanoseconds) {
  return nanoseconds < 0 ? std::string("     -") : Format("%10.2f", nanoseconds);
}

}  // namespace

SummaryReporter::SummaryReporter(OutputOptions options, std::vector<std::string> extraLines)
    : ConsoleReporter(options), extraLines_(std::move(extraLines)) {}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (run.error_occurred) {
      continue;
    }
    int preference = 0;
    if (run.run_type == Run::RT_Iteration) {
      preference = 1;
    } else if (run.aggregate_name == "median") {
      preference = 2;
    } else {
      continue;
    }
    for (const char* counterName : kPerItemCounters) {
      const auto counter = run.counters.find(counterName);
      if (counter == run.counters.end()) {
        continue;
      }
      const std::string name = run.run_name.str();
      const auto known = figures_.find(name);
      if (known == figures_.end() || known->second.preference <= preference) {
        figures_[name] = Figure{counter->second.value * 1e9, preference};
      }
      break;
    }
  }
}

double SummaryReporter::NanosecondsPerItem(const std::string& name) const {
  const auto figure = figures_.find(name);
  return figure == figures_.end() ? -1.0 : figure->second.nanosecondsPerItem;
}

void SummaryReporter::PrintAimFrame(std::ostream& out) const {
  const double ours = NanosecondsPerItem("AimFrame/ours");
  if (ours < 0) {
    return;
  }
  out << "Aim frame, ns per frame\n";
  double fastestPeer = -1.0;
  const char* fastestName = "";
  for (const char* library : {"ours", "eigen", "glm", "glm_lookat"}) {
    const double nanoseconds = NanosecondsPerItem(std::string("AimFrame/") + library);
    char line[96];
    std::snprintf(line, sizeof line, "  %-12s%s\n", library, FormatNanoseconds(nanoseconds).c_str());
    out << line;
    if (std::string(library) != "ours" && nanoseconds >= 0 && (fastestPeer < 0 || nanoseconds < fastestPeer)) {
      fastestPeer = nanoseconds;
      fastestName = library;
    }
  }
  if (fastestPeer > 0) {
    out << "  ours / fastest peer (" << fastestName << "): " << Format("%.3f", ours / fastestPeer) << '\n';
  }
}

void SummaryReporter::PrintPerVesselStep(std::ostream& out) const {
  bool any = false;
  for (const int vessels : kAimingVesselCounts) {
    any = any || NanosecondsPerItem("AimAtTarget/" + std::to_string(vessels)) >= 0;
  }
  if (!any) {
    return;
  }
  // AimAtTarget is a whole step of Corvane vessels, HostStep one of vessels whose after-step
  // does nothing; what the first costs more is the aim: the module and the host calls it makes.
  out << "\nThrough the host, ns per vessel-step\n";
  out << "     vessels  AimAtTarget    HostStep  aim itself\n";
  for (const int vessels : kAimingVesselCounts) {
    const double aim = NanosecondsPerItem("AimAtTarget/" + std::to_string(vessels));
    const double host = NanosecondsPerItem("HostStep/" + std::to_string(vessels));
    const double aimItself = aim >= 0 && host >= 0 ? aim - host : -1.0;
    char line[128];
    std::snprintf(line, sizeof line, "  %10d  %s  %s  %s\n", vessels, FormatNanoseconds(aim).c_str(),
                  FormatNanoseconds(host).c_str(), FormatNanoseconds(aimItself).c_str());
    out << line;
  }
  const double atLargest = NanosecondsPerItem("AimAtTarget/" + std::to_string(kAimingVesselCounts[2]));
  const double atMiddle = NanosecondsPerItem("AimAtTarget/" + std::to_string(kAimingVesselCounts[1]));
  if (atLargest > 0 && atMiddle > 0) {
    out << "  AimAtTarget at " << kAimingVesselCounts[2] << " / at " << kAimingVesselCounts[1] << ": "
        << Format("%.3f", atLargest / atMiddle) << '\n';
  }
}

void SummaryReporter::PrintLaunch(std::ostream& out) const {
  const double fewest = NanosecondsPerItem("Launch/" + std::to_string(kVesselsPresentAtLaunch[0]));
  if (fewest < 0) {
    return;
  }
  out << "\nLaunchPulse, ns per launch\n";
  out << "     present      launch\n";
  for (const int present : kVesselsPresentAtLaunch) {
    const double nanoseconds = NanosecondsPerItem("Launch/" + std::to_string(present));
    char line[96];
    std::snprintf(line, sizeof line, "  %10d  %s\n", present, FormatNanoseconds(nanoseconds).c_str());
    out << line;
  }
  const double most = NanosecondsPerItem("Launch/" + std::to_string(kVesselsPresentAtLaunch[2]));
  if (most > 0 && fewest > 0) {
    out << "  launch with " << kVesselsPresentAtLaunch[2] << " present / with " << kVesselsPresentAtLaunch[0] << ": "
        << Format("%.3f", most / fewest) << '\n';
  }
}

void SummaryReporter::PrintBinding(std::ostream& out) const {
  const double smallest = NanosecondsPerItem("Binding/" + std::to_string(kExportTableSizes[0]));
  if (smallest < 0) {
    return;
  }
  // The whole module bound, each need matched by one pass over the table: no faster growth than
  // the table's is allowed.
  out << "\nThe Windows module's binding, us per module bound\n";
  out << "     exports     binding\n";
  for (const int size : kExportTableSizes) {
    const double nanoseconds = NanosecondsPerItem("Binding/" + std::to_string(size));
    char line[96];
    std::snprintf(line, sizeof line, "  %10d  %s\n", size, FormatNanoseconds(nanoseconds / 1000).c_str());
    out << line;
  }
  const double largest = NanosecondsPerItem("Binding/" + std::to_string(kExportTableSizes[1]));
  if (largest > 0) {
    out << "  binding against " << kExportTableSizes[1] << " / against " << kExportTableSizes[0] << ": "
        << Format("%.3f", largest / smallest) << " (the table grows " << kExportTableSizes[1] / kExportTableSizes[0]
        << " times)\n";
  }
  const double exact = NanosecondsPerItem("BoundCall/exact");
  const double equivalent = NanosecondsPerItem("BoundCall/equivalent");
  if (exact >= 0 && equivalent >= 0) {
    out << "  after-step's host calls through slots bound by exact names " << Format("%.2f", exact)
        << " ns, by equivalence " << Format("%.2f", equivalent) << " ns\n";
  }
}

void SummaryReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::ostream& out = GetOutputStream();
  out << "\n== Summary ==\n";
  PrintAimFrame(out);
  PrintPerVesselStep(out);
  PrintLaunch(out);
  PrintBinding(out);
  if (!extraLines_.empty()) {
    out << '\n';
  }
  for (const std::string& line : extraLines_) {
    out << line << '\n';
  }
  out << std::flush;
}
