// Writing the world back as a scenario: the run's settings at its current time, the bodies
// where they are now, the focus, and one block per vessel holding what its own save callback
// wrote (SaveVesselStates in sim/world/flight.h runs those callbacks; this only writes).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sim/output/output.h"
#include "sim/world/world.h"

/// The scenario text. vesselStates holds each vessel's saved lines in World::Vessels() order;
/// stepLength and steps are the run's, so the saved scenario flies on alike.
std::string WriteScenario(const World& world, const std::vector<std::string>& vesselStates, double stepLength,
                          std::uint64_t steps);

/// The output of option --save: the final state, as a scenario that loads back to it.
class SavedScenarioOutput : public Output {
 public:
  /// Writes to out, which must outlive the output.
  SavedScenarioOutput(std::ostream& out, const RunOutline& run)
      : out_(out), stepLength_(run.stepLength), steps_(run.steps) {}

  void End(const FlightEnd& end) override { out_ << WriteScenario(end.world, end.vesselStates, stepLength_, steps_); }

 private:
  std::ostream& out_;
  double stepLength_;
  std::uint64_t steps_;
};
