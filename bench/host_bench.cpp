// AimAtTarget/<n>, HostStep/<n> and Launch/<n>: the real Corvane module file, loaded by
// corvane-sim's World in this process, which is the host the module resolves its imports from.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "bench/bench_world.h"
#include "bench/benchmark_family.h"
#include "sim/world/world.h"

namespace {

/// Vessels aiming at one target in AimAtTarget/<n> and HostStep/<n>.
constexpr int kAimingVesselCounts[] = {1, 1000, 100000};
/// Vessels already in the world when Launch/<n> launches a pulse.
constexpr int kVesselsPresentAtLaunch[] = {10, 1000, 100000};

constexpr double kStepLength = 1.0;  // s
// Launch/<n>: the world is rebuilt, with timing paused, once launches have added this share of
// n (at least one launch), so that every launch sees between n and 1.1 n vessels.
constexpr int kLaunchGrowthDivisor = 10;

/// One whole step per iteration: the host moves every vessel, then calls every after-step.
void TimeSteps(benchmark::State& state, const char* className) {
  const int vessels = static_cast<int>(state.range(0));
  BenchWorld bench(className, vessels);
  bench.world().Step(kStepLength);  // the first step of a vessel is no different, but warms the caches
  for (auto _ : state) {
    bench.world().Step(kStepLength);
  }
  state.counters["vessels"] = vessels;
  SetPerItem(state, "per_vessel_step", vessels);
}

void AimAtTarget(benchmark::State& state) { TimeSteps(state, "Corvane"); }

void HostStep(benchmark::State& state) { TimeSteps(state, "Idle"); }

/// One LaunchPulse per iteration, as a user makes it: K pressed on the focus vessel, which then
/// hands the focus to its pulse, the next emitter.
void Launch(benchmark::State& state) {
  const int present = static_cast<int>(state.range(0));
  const int launchesPerWorld = std::max(1, present / kLaunchGrowthDivisor);
  auto bench = std::make_unique<BenchWorld>("Corvane", present);
  bench->world().SetFocus(bench->world().Vessels().front());
  int launched = 0;
  for (auto _ : state) {
    bench->world().SendKey(kKeyK, true);
    if (++launched == launchesPerWorld) {
      state.PauseTiming();
      if (bench->world().Vessels().size() != static_cast<std::size_t>(present + launched)) {
        state.SkipWithError("a K press launched no pulse");
        break;
      }
      bench.reset();
      bench = std::make_unique<BenchWorld>("Corvane", present);
      bench->world().SetFocus(bench->world().Vessels().front());
      launched = 0;
      state.ResumeTiming();
    }
  }
  state.counters["present"] = present;
  SetPerItem(state, "per_launch", 1);
}

/// Heap bytes in use, as the allocator counts them (headers and rounding included).
std::size_t HeapBytesInUse() { return mallinfo2().uordblks; }

// AimAtTarget/<n>, HostStep/<n> and Launch/<n>.
void RegisterHostBenchmarks() {
  auto* aim = benchmark::RegisterBenchmark("AimAtTarget", AimAtTarget);
  auto* host = benchmark::RegisterBenchmark("HostStep", HostStep);
  for (const int vessels : kAimingVesselCounts) {
    aim->Arg(vessels);
    host->Arg(vessels);
  }
  auto* launch = benchmark::RegisterBenchmark("Launch", Launch);
  for (const int present : kVesselsPresentAtLaunch) {
    launch->Arg(present);
  }
}

// Bytes per vessel in the host and in the module.
std::vector<MemoryFigure> MemoryPerVessel() {
  constexpr int kMeasuredVessels = 10000;
  // One vessel first, so that loading the module, the mesh and the first blocks is not counted.
  BenchWorld bench("Corvane", 1);
  const std::size_t before = HeapBytesInUse();
  for (int i = 0; i < kMeasuredVessels; ++i) {
    bench.AddVessel("Corvane", VECTOR3{1.0e11 + i, 0, 0});
  }
  const double heapPerVessel = static_cast<double>(HeapBytesInUse() - before) / kMeasuredVessels;
  // What the module's ovcInit allocated for its object, read from the allocator: the module is
  // measured as loaded, not from its declarations.
  void* moduleObject = const_cast<void*>(bench.world().Vessels().back()->callbacks.Object());
  return {
      {"host_record_bytes", static_cast<double>(sizeof(SimObject)), "host's vessel record (sizeof SimObject)"},
      {"module_record_bytes", static_cast<double>(malloc_usable_size(moduleObject)),
       "module's vessel object as allocated (malloc_usable_size)"},
      {"heap_bytes_per_vessel", heapPerVessel,
       "heap in use per created vessel, host and module (mallinfo2 over 10,000)"},
  };
}

void PrintHostSummary(const SummaryFigures& figures, std::ostream& out) {
  bool any = false;
  for (const int vessels : kAimingVesselCounts) {
    any = any || figures.NanosecondsPerItem("AimAtTarget/" + std::to_string(vessels)) >= 0;
  }
  if (any) {
    // AimAtTarget is a whole step of Corvane vessels, HostStep one of vessels whose after-step
    // does nothing; what the first costs more is the aim: the module and the host calls it makes.
    out << "\nThrough the host, ns per vessel-step\n";
    out << "     vessels  AimAtTarget    HostStep  aim itself\n";
    for (const int vessels : kAimingVesselCounts) {
      const double aim = figures.NanosecondsPerItem("AimAtTarget/" + std::to_string(vessels));
      const double host = figures.NanosecondsPerItem("HostStep/" + std::to_string(vessels));
      const double aimItself = aim >= 0 && host >= 0 ? aim - host : -1.0;
      char line[128];
      std::snprintf(line, sizeof line, "  %10d  %s  %s  %s\n", vessels, FormatNanoseconds(aim).c_str(),
                    FormatNanoseconds(host).c_str(), FormatNanoseconds(aimItself).c_str());
      out << line;
    }
    const double atLargest = figures.NanosecondsPerItem("AimAtTarget/" + std::to_string(kAimingVesselCounts[2]));
    const double atMiddle = figures.NanosecondsPerItem("AimAtTarget/" + std::to_string(kAimingVesselCounts[1]));
    if (atLargest > 0 && atMiddle > 0) {
      out << "  AimAtTarget at " << kAimingVesselCounts[2] << " / at " << kAimingVesselCounts[1] << ": "
          << FormatValue("%.3f", atLargest / atMiddle) << '\n';
    }
  }

  const double fewest = figures.NanosecondsPerItem("Launch/" + std::to_string(kVesselsPresentAtLaunch[0]));
  if (fewest < 0) {
    return;
  }
  out << "\nLaunchPulse, ns per launch\n";
  out << "     present      launch\n";
  for (const int present : kVesselsPresentAtLaunch) {
    const double nanoseconds = figures.NanosecondsPerItem("Launch/" + std::to_string(present));
    char line[96];
    std::snprintf(line, sizeof line, "  %10d  %s\n", present, FormatNanoseconds(nanoseconds).c_str());
    out << line;
  }
  const double most = figures.NanosecondsPerItem("Launch/" + std::to_string(kVesselsPresentAtLaunch[2]));
  if (most > 0 && fewest > 0) {
    out << "  launch with " << kVesselsPresentAtLaunch[2] << " present / with " << kVesselsPresentAtLaunch[0] << ": "
        << FormatValue("%.3f", most / fewest) << '\n';
  }
}

[[maybe_unused]] const bool kRegistered = AddBenchmarkFamily({"Host",
                                                              20,
                                                              RegisterHostBenchmarks,
                                                              {"per_vessel_step", "per_launch"},
                                                              PrintHostSummary,
                                                              nullptr,
                                                              MemoryPerVessel});

}  // namespace
