/*
 * Fills a world with the Sun, Mars and randomly placed vessels, the Sun first because AddVessel
 * uses its stored handle as each vessel's reference body.
 */
#include "bench/bench_world.h"

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

namespace {

// The build folder is a host root folder: Modules/, Config/Corvane/target.ini, Meshes/.
const char* const kRootFolder = CORVANE_ROOT_DIR;
constexpr std::uint64_t kSeed = 20240611;

WorldSettings SilentSettings() {
  WorldSettings settings;
  settings.root = kRootFolder;
  return settings;
}

}  // namespace

BenchWorld::BenchWorld(const char* className, int count) : world_(SilentSettings()) {
  sun_ = world_.AddBody("Sun", {0, 0, 0}, {0, 0, 0});
  world_.AddBody("Mars", {2.279e11, 0, 0}, {0, 24070, 0});
  std::mt19937_64 random(kSeed);
  std::uniform_real_distribution<double> position(-2.0e11, 2.0e11);
  for (int i = 0; i < count; ++i) {
    AddVessel(className, VECTOR3{position(random), position(random), position(random)});
  }
  // The loop ignores the handles AddVessel returns, so a failed creation shows up only in this
  // count.
  if (world_.Vessels().size() != static_cast<std::size_t>(count)) {
    throw std::runtime_error(std::string("the world made too few vessels of class ") + className);
  }
}

OBJHANDLE BenchWorld::AddVessel(const char* className, const VECTOR3& position) {
  VESSELSTATUS2 status;
  // Leaves each field not set below at zero, velocity included, so it must come before the
  // assignments.
  std::memset(&status, 0, sizeof status);
  status.version = 2;
  status.rbody = sun_;
  status.rpos = position;
  return world_.CreateVessel("Pellum", className, status);
}

void SetPerItem(benchmark::State& state, const char* counter, double itemsPerIteration) {
  // The inverted rate is elapsed time over items: 1000 items in a 2 ms iteration give 2e-6 s.
  state.counters[counter] = benchmark::Counter(
      itemsPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
