/*
 * Keeps the registered benchmark families and the figures of their runs, with -1 marking a
 * benchmark that has none, which FormatNanoseconds prints as a dash.
 */
#include "bench/benchmark_family.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

std::vector<BenchmarkFamily>& Families() {
  // Constructed on first use, so registrations at namespace scope work in whatever order the files
  // are initialised.
  static std::vector<BenchmarkFamily> families;
  return families;
}

}  // namespace

double SummaryFigures::NanosecondsPerItem(const std::string& name) const {
  const auto figure = figures_.find(name);
  return figure == figures_.end() ? -1.0 : figure->second.nanosecondsPerItem;
}

void SummaryFigures::Keep(const std::string& name, double nanosecondsPerItem, int preference) {
  const auto known = figures_.find(name);
  // An equal preference replaces: after a figure kept at 1, another 1 overwrites it and a 0 is
  // dropped.
  if (known == figures_.end() || known->second.preference <= preference) {
    figures_[name] = Figure{nanosecondsPerItem, preference};
  }
}

std::string MemoryFigure::Describe() const {
  char line[160];
  std::snprintf(line, sizeof line, "  %-72s%10.0f bytes", description.c_str(), bytes);
  return line;
}

bool AddBenchmarkFamily(BenchmarkFamily family) {
  Families().push_back(std::move(family));
  return true;
}

std::vector<const BenchmarkFamily*> BenchmarkFamilies() {
  std::vector<const BenchmarkFamily*> families;
  for (const BenchmarkFamily& family : Families()) {
    // Points into the shared list, so adding a family later can reallocate it and leave these
    // pointers dangling.
    families.push_back(&family);
  }
  std::stable_sort(families.begin(), families.end(),
                   [](const BenchmarkFamily* a, const BenchmarkFamily* b) { return a->order < b->order; });
  return families;
}

std::string FormatValue(const char* format, double value) {
  char text[64];
  // Longer text is cut to 63 characters.
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string FormatNanoseconds(double nanoseconds) {
  return nanoseconds < 0 ? std::string("     -") : FormatValue("%10.2f", nanoseconds);
}
