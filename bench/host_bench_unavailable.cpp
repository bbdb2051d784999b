// Stands in for host_bench.cpp when the build has no host functions (corvane_sim_host_functions):
// the aim-frame benchmarks still run, and the summary says the host ones are missing.
#include <cstdio>

#include "bench/host_bench.h"

void RegisterHostBenchmarks() {
  std::fprintf(stderr, "corvane-bench: built without corvane-sim's host; only the aim-frame benchmarks run\n");
}

std::vector<MemoryFigure> MemoryPerVessel() { return {}; }

std::string MemoryFigure::Describe() const { return description; }
