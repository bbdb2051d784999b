// FallingStep/<n> and SkyBodies/10: the real sky through the host. A whole step of n Corvane
// vessels in orbit round Earth under the gravity of the ten solar-system bodies from the
// ephemeris, beside AimAtTarget/<n>, the same step in free flight; and the binding of a
// scenario's bodies: placing the ten from the ephemeris as a scenario's body lines do.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>

#include "bench/bench_world.h"
#include "bench/benchmark_family.h"
#include "sim/sky/solar_system.h"
#include "sim/world/world.h"

namespace {

constexpr int kFallingVesselCounts[] = {1000, 100000};
constexpr double kStepLength = 1.0;    // s, as AimAtTarget's
constexpr double kStartMjd = 61455.0;  // 2027-02-19
constexpr std::uint64_t kSeed = 20261226;
constexpr const char* kBodies[] = {"Sun",  "Mercury", "Venus",  "Earth",  "Moon",
                                   "Mars", "Jupiter", "Saturn", "Uranus", "Neptune"};

WorldSettings SkySettings() {
  WorldSettings settings;
  settings.root = CORVANE_ROOT_DIR;
  settings.startMjd = kStartMjd;
  settings.gravity = true;
  return settings;
}

/// A silent world of the ten bodies and n Corvane vessels in circular orbits of Earth, 7,000 to
/// 42,000 km from its centre, in planes of every tilt (the same orbits every run).
class SkyWorld {
 public:
  explicit SkyWorld(int count) : world_(SkySettings()) {
    OBJHANDLE earth = nullptr;
    for (const char* name : kBodies) {
      OBJHANDLE body = world_.AddEphemerisBody(name);
      earth = std::strcmp(name, "Earth") == 0 ? body : earth;
    }
    const double gm = FactsOf(SolarSystemBody::Earth).gm;
    std::mt19937_64 random(kSeed);
    std::uniform_real_distribution<double> radius(7.0e6, 4.2e7);
    std::uniform_real_distribution<double> turn(0.0, 6.283185307179586);
    for (int i = 0; i < count; ++i) {
      const double r = radius(random);
      const double along = turn(random);
      const double tilt = turn(random) / 2;
      const double speed = std::sqrt(gm / r);
      VESSELSTATUS2 status;
      std::memset(&status, 0, sizeof status);
      status.version = 2;
      status.rbody = earth;
      status.rpos = {r * std::cos(along), r * std::sin(along) * std::sin(tilt), r * std::sin(along) * std::cos(tilt)};
      status.rvel = {-speed * std::sin(along), speed * std::cos(along) * std::sin(tilt),
                     speed * std::cos(along) * std::cos(tilt)};
      world_.CreateVessel("Pellum", "Corvane", status);
    }
    if (world_.Vessels().size() != static_cast<std::size_t>(count)) {
      throw std::runtime_error("the sky's world made too few vessels");
    }
  }

  World& world() { return world_; }

 private:
  World world_;
};

/// One whole step per iteration under gravity: every vessel's fall, then every after-step.
void FallingStep(benchmark::State& state) {
  const int vessels = static_cast<int>(state.range(0));
  SkyWorld sky(vessels);
  // The first steps start every vessel's integration and fill the bodies' tracks: not what a
  // long flight's steps cost.
  for (int i = 0; i < 20; ++i) {
    sky.world().Step(kStepLength);
  }
  for (auto _ : state) {
    sky.world().Step(kStepLength);
  }
  state.counters["vessels"] = vessels;
  SetPerItem(state, "per_vessel_step", vessels);
}

/// A world's ten bodies placed from the ephemeris, as a scenario's ten `BODY name` lines.
void SkyBodies(benchmark::State& state) {
  for (auto _ : state) {
    World world(SkySettings());
    for (const char* name : kBodies) {
      benchmark::DoNotOptimize(world.AddEphemerisBody(name));
    }
  }
  SetPerItem(state, "per_body", static_cast<double>(std::size(kBodies)));
}

void RegisterSkyBenchmarks() {
  auto* falling = benchmark::RegisterBenchmark("FallingStep", FallingStep);
  for (const int vessels : kFallingVesselCounts) {
    falling->Arg(vessels);
  }
  benchmark::RegisterBenchmark("SkyBodies/10", SkyBodies);
}

void PrintSkySummary(const SummaryFigures& figures, std::ostream& out) {
  if (figures.NanosecondsPerItem("FallingStep/" + std::to_string(kFallingVesselCounts[0])) < 0) {
    return;
  }
  out << "\nUnder the gravity of ten bodies, through the host, ns per vessel-step\n";
  out << "     vessels  FallingStep AimAtTarget  falling / free\n";
  for (const int vessels : kFallingVesselCounts) {
    const double falling = figures.NanosecondsPerItem("FallingStep/" + std::to_string(vessels));
    const double free = figures.NanosecondsPerItem("AimAtTarget/" + std::to_string(vessels));
    char line[128];
    std::snprintf(line, sizeof line, "  %10d  %s  %s  %s\n", vessels, FormatNanoseconds(falling).c_str(),
                  FormatNanoseconds(free).c_str(),
                  falling > 0 && free > 0 ? FormatValue("%14.2f", falling / free).c_str() : "             -");
    out << line;
  }
  const double bodies = figures.NanosecondsPerItem("SkyBodies/10");
  if (bodies >= 0) {
    out << "  placing a body from the ephemeris (of ten in a new world): " << FormatNanoseconds(bodies) << " ns\n";
  }
}

[[maybe_unused]] const bool kRegistered = AddBenchmarkFamily(
    {"Sky", 25, RegisterSkyBenchmarks, {"per_vessel_step", "per_body"}, PrintSkySummary, nullptr, nullptr});

}  // namespace
