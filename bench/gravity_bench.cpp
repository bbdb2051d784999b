// GravityStep/<vessels> and GravityStep10s/<vessels>: vessels falling under the gravity of ten
// bodies (sim/sky/falling_vessel.h), each advanced to the end of every host step of 1 s or 10 s,
// per vessel-step, beside the free-flight step through the host (HostStep, AimAtTarget).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "bench/benchmark_family.h"
#include "sim/base/reproducible_math.h"
#include "sim/sky/falling_vessel.h"
#include "sim/sky/solar_system.h"

namespace {

constexpr int kVesselCounts[] = {1000, 100000};
constexpr double kShortHostStep = 1.0;  // s
constexpr double kLongHostStep = 10.0;  // s
constexpr std::uint64_t kSeed = 20261226;
constexpr double kPi = 3.14159265358979323846;
constexpr double kYear = 365.25 * 86400.0;  // s
// Host steps flown before the timing, past the short first steps after a start.
constexpr int kWarmUpSteps = 200;
constexpr int kEarth = static_cast<int>(SolarSystemBody::Earth);

/// The ten bodies of the solar system: the Sun standing at the origin, the others on circles
/// round it in the plane of x and y (the Moon round Earth) at roughly their distances and
/// periods. Each place costs a sine and a cosine (reproducible ones), about what an ephemeris
/// track's interpolation would.
class CircularPaths : public AttractorPaths {
 public:
  void PositionsAt(double time, VECTOR3* out) const override {
    out[0] = VECTOR3{0, 0, 0};
    for (std::size_t i = 1; i < kSolarSystemBodyCount; ++i) {
      const Circle& circle = kCircles[i];
      const double angle = circle.phase + circle.angularSpeed * time;
      const VECTOR3 centre = i == static_cast<std::size_t>(SolarSystemBody::Moon) ? out[kEarth] : VECTOR3{0, 0, 0};
      out[i] = VECTOR3{centre.x + circle.radius * reproducible::Cos(angle),
                       centre.y + circle.radius * reproducible::Sin(angle), 0.0};
    }
  }

 private:
  struct Circle {
    double radius;  // m
    double angularSpeed;
    double phase;
  };
  // In the order of SolarSystemBody; the Sun's is unused.
  static constexpr Circle kCircles[kSolarSystemBodyCount] = {
      {0, 0, 0},
      {5.79e10, 2 * kPi / (0.2408 * kYear), 0.1},
      {1.082e11, 2 * kPi / (0.6152 * kYear), 0.9},
      {1.496e11, 2 * kPi / kYear, 1.7},
      {3.844e8, 2 * kPi / (27.32 * 86400.0), 2.3},
      {2.279e11, 2 * kPi / (1.881 * kYear), 3.1},
      {7.785e11, 2 * kPi / (11.86 * kYear), 3.9},
      {1.434e12, 2 * kPi / (29.46 * kYear), 4.7},
      {2.871e12, 2 * kPi / (84.01 * kYear), 5.5},
      {4.495e12, 2 * kPi / (164.8 * kYear), 0.5},
  };
};

std::vector<Attractor> SolarSystemAttractors() {
  std::vector<Attractor> attractors;
  for (std::size_t i = 0; i < kSolarSystemBodyCount; ++i) {
    attractors.push_back(Attractor{FactsOf(static_cast<SolarSystemBody>(i)).gm, i != 0});
  }
  return attractors;
}

/// Vessels on circular orbits round Earth, relative to it: radii from 6,700 to 12,000 km (the
/// low orbits, whose short periods need the most steps), planes and phases at random.
struct Fleet {
  explicit Fleet(int count) : field(SolarSystemAttractors(), paths), vessels(static_cast<std::size_t>(count)) {
    std::mt19937_64 random(kSeed);
    std::uniform_real_distribution<double> radius(6.7e6, 1.2e7);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * kPi);
    const double gm = FactsOf(SolarSystemBody::Earth).gm;
    for (FallingVessel& vessel : vessels) {
      const double r = radius(random);
      const double speed = std::sqrt(gm / r);
      const double phase = angle(random);
      const double tilt = angle(random) / 2.0;
      const double c = reproducible::Cos(phase);
      const double s = reproducible::Sin(phase);
      const double ct = reproducible::Cos(tilt);
      const double st = reproducible::Sin(tilt);
      vessel.Start(0.0, VECTOR3{r * c, r * s * ct, r * s * st}, VECTOR3{-speed * s, speed * c * ct, speed * c * st},
                   kEarth);
    }
  }

  /// Every vessel to the end of the next host step of `hostStep`; false if one failed.
  bool Step(double hostStep) {
    time += hostStep;
    bool all = true;
    for (FallingVessel& vessel : vessels) {
      all = vessel.AdvanceTo(time, field, position, velocity).has_value() && all;
    }
    benchmark::DoNotOptimize(position);
    return all;
  }

  CircularPaths paths;
  GravityField field;
  std::vector<FallingVessel> vessels;
  double time = 0.0;
  VECTOR3 position{};
  VECTOR3 velocity{};
};

void TimeGravitySteps(benchmark::State& state, double hostStep) {
  const int count = static_cast<int>(state.range(0));
  Fleet fleet(count);
  for (int i = 0; i < kWarmUpSteps; ++i) {
    if (!fleet.Step(hostStep)) {
      state.SkipWithError("a vessel's step under gravity failed");
      return;
    }
  }
  for (auto _ : state) {
    if (!fleet.Step(hostStep)) {
      state.SkipWithError("a vessel's step under gravity failed");
      break;
    }
  }
  state.counters["vessels"] = count;
  state.counters["per_vessel_step"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void GravityStep(benchmark::State& state) { TimeGravitySteps(state, kShortHostStep); }
void GravityStep10s(benchmark::State& state) { TimeGravitySteps(state, kLongHostStep); }

void RegisterGravityBenchmarks() {
  auto* shortSteps = benchmark::RegisterBenchmark("GravityStep", GravityStep);
  auto* longSteps = benchmark::RegisterBenchmark("GravityStep10s", GravityStep10s);
  for (const int vessels : kVesselCounts) {
    shortSteps->Arg(vessels);
    longSteps->Arg(vessels);
  }
}

/// The fleet stays in orbit: after a day of 1 s steps every vessel is within 1 km of its
/// starting radius, so what is timed is orbits, not vessels flung away or failing.
bool FleetStaysInOrbit(std::ostream& errors) {
  Fleet fleet(100);
  std::vector<double> radii;
  VECTOR3 position{};
  VECTOR3 velocity{};
  for (FallingVessel& vessel : fleet.vessels) {
    if (!vessel.AdvanceTo(0.0, fleet.field, position, velocity)) {
      errors << "GravityStep: a vessel does not start\n";
      return false;
    }
    radii.push_back(std::sqrt(position.x * position.x + position.y * position.y + position.z * position.z));
  }
  for (int i = 0; i < 86400; ++i) {
    if (!fleet.Step(kShortHostStep)) {
      errors << "GravityStep: a vessel's step under gravity failed at " << fleet.time << " s\n";
      return false;
    }
  }
  for (std::size_t i = 0; i < fleet.vessels.size(); ++i) {
    if (!fleet.vessels[i].AdvanceTo(fleet.time, fleet.field, position, velocity)) {
      return false;
    }
    const double r = std::sqrt(position.x * position.x + position.y * position.y + position.z * position.z);
    if (std::fabs(r - radii[i]) > 1000.0) {
      errors << "GravityStep: vessel " << i << " left its orbit: radius " << radii[i] << " m, after a day " << r
             << " m\n";
      return false;
    }
  }
  return true;
}

std::vector<MemoryFigure> GravityMemory() {
  return {{"falling_vessel_bytes", static_cast<double>(sizeof(FallingVessel)),
           "a vessel's integrator under gravity (sizeof FallingVessel)"}};
}

void PrintGravitySummary(const SummaryFigures& figures, std::ostream& out) {
  if (figures.NanosecondsPerItem("GravityStep/" + std::to_string(kVesselCounts[0])) < 0 &&
      figures.NanosecondsPerItem("GravityStep10s/" + std::to_string(kVesselCounts[0])) < 0) {
    return;
  }
  out << "\nUnder the gravity of ten bodies, ns per vessel-step (free flight through the host beside)\n";
  out << "     vessels  1 s steps  10 s steps    HostStep  AimAtTarget\n";
  for (const int vessels : kVesselCounts) {
    const std::string n = std::to_string(vessels);
    char line[160];
    std::snprintf(line, sizeof line, "  %10d %s  %s  %s   %s\n", vessels,
                  FormatNanoseconds(figures.NanosecondsPerItem("GravityStep/" + n)).c_str(),
                  FormatNanoseconds(figures.NanosecondsPerItem("GravityStep10s/" + n)).c_str(),
                  FormatNanoseconds(figures.NanosecondsPerItem("HostStep/" + n)).c_str(),
                  FormatNanoseconds(figures.NanosecondsPerItem("AimAtTarget/" + n)).c_str());
    out << line;
  }
  const double perStep = figures.NanosecondsPerItem("GravityStep/" + std::to_string(kVesselCounts[0]));
  const double perLongStep = figures.NanosecondsPerItem("GravityStep10s/" + std::to_string(kVesselCounts[0]));
  if (perStep >= 0 && perLongStep >= 0) {
    out << "  a year of flight under gravity at " << kVesselCounts[0]
        << " vessels: " << FormatValue("%.2f", perStep * 1e-9 * kYear / kShortHostStep) << " s at 1 s steps, "
        << FormatValue("%.3f", perLongStep * 1e-9 * kYear / kLongHostStep) << " s at 10 s steps, per vessel\n";
  }
}

[[maybe_unused]] const bool kRegistered = AddBenchmarkFamily({"Gravity",
                                                              25,
                                                              RegisterGravityBenchmarks,
                                                              {"per_vessel_step"},
                                                              PrintGravitySummary,
                                                              FleetStaysInOrbit,
                                                              GravityMemory});

}  // namespace
