// Writing the world back as a scenario: the run's settings at its current time, the bodies
// where they are now, the focus, and one block per vessel written by its own save callback.
#pragma once

#include <cstdint>
#include <string>

#include "sim/world/world.h"

/// The scenario text; stepLength and steps are the run's, so the saved scenario flies on alike.
std::string WriteScenario(World& world, double stepLength, std::uint64_t steps);
