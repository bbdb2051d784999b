// Stands in for host_bench.cpp when the build has no host functions (corvane_sim_host_functions):
// the other benchmarks still run, and a note says the host ones are missing.
#include <cstdio>

#include "bench/benchmark_family.h"

namespace {

void SayHostBenchmarksAreMissing() {
  std::fprintf(stderr, "corvane-bench: built without corvane-sim's host; only the aim-frame benchmarks run\n");
}

[[maybe_unused]] const bool kRegistered =
    AddBenchmarkFamily({"Host", 20, SayHostBenchmarksAreMissing, {}, nullptr, nullptr, nullptr});

}  // namespace
