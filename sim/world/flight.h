// A flight from a scenario: the world populated from it, then flown step by step with the key
// script, an observer seeing the world after each step.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "sim/formats/key_script.h"
#include "sim/formats/scenario.h"
#include "sim/world/world.h"

/// Adds the scenario's bodies, then its vessels in order, and gives the focus vessel the focus
/// (the first vessel when the scenario names none). A bad line throws UserError.
void PopulateWorld(World& world, const Scenario& scenario);

struct FlightPlan {
  std::uint64_t steps = 0;
  double stepLength = 1.0;
  std::vector<KeyEvent> keys;  ///< by step, counted from 1 at this flight's first step
};

/// Flies plan.steps steps; after each, observe sees the world (the output part of the step).
void Fly(World& world, const FlightPlan& plan, const std::function<void(const World&)>& observe);
