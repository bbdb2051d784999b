// Arbitrary text as a scenario, through the host's scenario reader and the module's load
// callback, then a short flight: either a clear error or a loaded world that flies,
// keeps its invariants, and saves to a scenario the reader takes back; never a crash.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "fuzz_world.h"
#include "geometry/vector_math.h"
#include "sim/base/user_error.h"
#include "sim/output/scenario_writer.h"
#include "sim/world/flight.h"

namespace {

using geometry::IsFinite;

constexpr std::uint64_t kMostSteps = 3;  // enough to launch and fly; keeps an input cheap

bool AllStatesFinite(const World& world) {
  for (const std::vector<SimObject*>* objects : {&world.Bodies(), &world.Vessels()}) {
    for (const SimObject* object : *objects) {
      if (!IsFinite(object->position) || !IsFinite(object->velocity)) {
        return false;
      }
    }
  }
  return std::isfinite(world.Time());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  WriteTargetFile("TARGET = Mars\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Result<Scenario> read = ParseScenario(text, "fuzz.scn");
  if (!read) {
    return 0;
  }
  const Scenario& scenario = *read;
  FlightPlan plan;
  plan.steps = std::min(scenario.steps, kMostSteps);
  plan.stepLength = scenario.stepLength;
  Result<std::vector<KeyEvent>> keys = ParseKeyScript(scenario.keys);
  if (keys) {
    plan.keys = std::move(keys).value();
  }
  World world(SilentSettings());
  bool flown = false;
  try {
    PopulateWorld(world, scenario);
    RequireWorldInvariants(world);
    Fly(world, plan, [](const World& stepped, const KeyEvent*, std::size_t) { RequireWorldInvariants(stepped); });
    flown = true;
  } catch (const StateOverflow&) {
    // The step that would overflow was not made: what was flown is still a state to save.
    flown = true;
  } catch (const UserError&) {
    // A bad state line or a missing module: a clear error, and the world shuts down cleanly.
    // A violation by the module would be an error too, but it is a finding.
    Require(world.ViolationCount() == 0, "the module broke no host rule");
  }
  if (flown) {
    Require(AllStatesFinite(world), "every state stays finite");
    const std::string saved = WriteScenario(world, SaveVesselStates(world), plan.stepLength, plan.steps);
    const Result<Scenario> again = ParseScenario(saved, "saved.scn");
    Require(again.has_value(), "a saved scenario reads back");
  }
  world.Shutdown();
  RequireCleanShutdown(world);
  return 0;
}
