// A family of corvane-bench's benchmarks, registered by its own file: its benchmarks, the
// counters they report their figure through, what it adds to the summary table and the memory
// figures, and a check that must pass before anything is timed. A new benchmark is its own file
// holding one registration (below) and its line in bench/CMakeLists.txt; main and the summary
// find it in the list.
//
//   const bool kRegistered = AddBenchmarkFamily({"AimFrame", 10, RegisterMine, {"per_frame"}, PrintMine});
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

/// The figures of the benchmarks that ran, for the summary: nanoseconds per item (a frame, a
/// vessel-step, a launch, ...) of each benchmark by its full name ("Launch/1000").
class SummaryFigures {
 public:
  /// Nanoseconds per item of the named benchmark; negative when it did not run.
  double NanosecondsPerItem(const std::string& name) const;
  /// Keeps a run's figure unless one of higher preference is kept already (a median beats a
  /// single run).
  void Keep(const std::string& name, double nanosecondsPerItem, int preference);

 private:
  struct Figure {
    double nanosecondsPerItem;
    int preference;
  };
  std::map<std::string, Figure> figures_;
};

/// One memory figure: bytes per vessel of some part of the host or the module.
struct MemoryFigure {
  std::string key;          ///< its name in the JSON context, e.g. "host_heap_bytes_per_vessel"
  double bytes;             ///< per vessel
  std::string description;  ///< what was measured, for the console summary

  std::string Describe() const;
};

struct BenchmarkFamily {
  const char* name;  ///< for messages: "AimFrame"
  int order;         ///< its place in the summary table and in registering, lowest first
  std::function<void()> registerBenchmarks;
  /// The counters through which its benchmarks report seconds per item, e.g. "per_frame".
  std::vector<const char*> perItemCounters;
  /// Its part of the summary table; null for none.
  std::function<void(const SummaryFigures& figures, std::ostream& out)> printSummary;
  /// Whether its benchmarks measure what they claim, checked before anything is timed; false
  /// (nothing is then timed) after writing why to errors. Null for none.
  std::function<bool(std::ostream& errors)> checkBeforeTiming;
  /// Memory figures it measures; null for none.
  std::function<std::vector<MemoryFigure>()> memoryFigures;
};

/// Adds a family to the list; for a registration at namespace scope. Returns true.
bool AddBenchmarkFamily(BenchmarkFamily family);

/// Every family added, lowest order first.
std::vector<const BenchmarkFamily*> BenchmarkFamilies();

/// printf's format of one value, for the summary's lines.
std::string FormatValue(const char* format, double value);
/// A time in ns, 10 wide with two decimals; "     -" for a negative one (did not run).
std::string FormatNanoseconds(double nanoseconds);
