// The ephemeris's cost: every body's place once, what a host step that places all ten bodies
// from the ephemeris pays (all at once, and each asked alone), each body alone, and the track's place per call at the
// spacings a gravity integrator asks at.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "bench/benchmark_family.h"
#include "sim/sky/ephemeris.h"
#include "sim/sky/ephemeris_track.h"
#include "sim/sky/solar_system.h"

namespace {

constexpr double kStartMjd = 61049.0;  // 2026-01-09
constexpr double kSecondsPerDay = 86400.0;
// A host step of a tenth of a second: each iteration is the next step's date.
constexpr double kHostStep = 0.1;
// The track's spacings between calls: an integrator's substeps of a second, and of ten minutes
// (a sample every six calls).
constexpr int kSubsteps[] = {1, 600};

void SetPerItem(benchmark::State& state, const char* counter) {
  state.counters[counter] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// Every body's place once per iteration, at successive host steps: each asked alone, or all
/// at once.
void EachBody(benchmark::State& state) {
  double mjd = kStartMjd;
  for (auto _ : state) {
    for (std::size_t i = 0; i < kSolarSystemBodyCount; ++i) {
      BodyState placed = EphemerisState(static_cast<SolarSystemBody>(i), mjd);
      benchmark::DoNotOptimize(placed);
    }
    mjd += kHostStep / kSecondsPerDay;
  }
  SetPerItem(state, "per_step");
}

void AllBodies(benchmark::State& state) {
  double mjd = kStartMjd;
  for (auto _ : state) {
    auto placed = EphemerisStates(mjd);
    benchmark::DoNotOptimize(placed);
    mjd += kHostStep / kSecondsPerDay;
  }
  SetPerItem(state, "per_step");
}

void OneBody(benchmark::State& state, SolarSystemBody body) {
  double mjd = kStartMjd;
  for (auto _ : state) {
    BodyState placed = EphemerisState(body, mjd);
    benchmark::DoNotOptimize(placed);
    mjd += kHostStep / kSecondsPerDay;
  }
  SetPerItem(state, "per_body");
}

/// One PositionAt per iteration, each the given number of seconds after the last.
void TrackPosition(benchmark::State& state) {
  const auto spacing = static_cast<double>(state.range(0));
  EphemerisTrack track(SolarSystemBody::Moon, kStartMjd);
  double time = 0.0;
  for (auto _ : state) {
    VECTOR3 place = track.PositionAt(time);
    benchmark::DoNotOptimize(place);
    time += spacing;
  }
  SetPerItem(state, "per_position");
}

void RegisterEphemerisBenchmarks() {
  benchmark::RegisterBenchmark("Ephemeris/each_body", EachBody);
  benchmark::RegisterBenchmark("Ephemeris/all_bodies", AllBodies);
  for (std::size_t i = 0; i < kSolarSystemBodyCount; ++i) {
    const auto body = static_cast<SolarSystemBody>(i);
    benchmark::RegisterBenchmark((std::string("Ephemeris/") + FactsOf(body).name).c_str(), OneBody, body);
  }
  for (const int spacing : kSubsteps) {
    benchmark::RegisterBenchmark("EphemerisTrack", TrackPosition)->Arg(spacing);
  }
}

void PrintEphemerisSummary(const SummaryFigures& figures, std::ostream& out) {
  const double all = figures.NanosecondsPerItem("Ephemeris/all_bodies");
  if (all < 0) {
    return;
  }
  out << "\nThe ephemeris, ns\n";
  out << "  all ten bodies, EphemerisStates    " << FormatNanoseconds(all) << "\n";
  out << "  all ten bodies, EphemerisState each "
      << FormatNanoseconds(figures.NanosecondsPerItem("Ephemeris/each_body")) << "\n";
  for (std::size_t i = 0; i < kSolarSystemBodyCount; ++i) {
    const char* name = FactsOf(static_cast<SolarSystemBody>(i)).name;
    char line[96];
    std::snprintf(line, sizeof line, "  %-34s %s\n", name,
                  FormatNanoseconds(figures.NanosecondsPerItem(std::string("Ephemeris/") + name)).c_str());
    out << line;
  }
  for (const int spacing : kSubsteps) {
    char line[96];
    std::snprintf(line, sizeof line, "  track, PositionAt every %4d s    %s\n", spacing,
                  FormatNanoseconds(figures.NanosecondsPerItem("EphemerisTrack/" + std::to_string(spacing))).c_str());
    out << line;
  }
}

bool EphemerisIsThere(std::ostream& errors) {
  const Status available = EphemerisAvailable();
  if (!available) {
    errors << available.error() << "\n";
  }
  return available.has_value();
}

[[maybe_unused]] const bool kRegistered = AddBenchmarkFamily({"Ephemeris",
                                                              50,
                                                              RegisterEphemerisBenchmarks,
                                                              {"per_step", "per_body", "per_position"},
                                                              PrintEphemerisSummary,
                                                              EphemerisIsThere,
                                                              nullptr});

}  // namespace
