// A flight from a scenario: the world populated from it, then flown step by step with the key
// script, an observer seeing the world after each step.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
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
  /// Ordered by step, as ParseKeyScript gives them; counted from 1 at this flight's first step.
  std::vector<KeyEvent> keys;
};

/// What sees the world after each step: the world, and the key events the step began with.
using StepObserver = std::function<void(const World& world, const KeyEvent* keys, std::size_t keyCount)>;

/// Flies plan.steps steps; after each, observe (not empty) sees the world (the output part of the step).
void Fly(World& world, const FlightPlan& plan, const StepObserver& observe);

/// Runs every vessel's save callback, oldest first, and returns the lines each wrote, in
/// World::Vessels() order: what a saved scenario's vessel blocks hold. The callbacks are the
/// modules' code and may call any host function.
std::vector<std::string> SaveVesselStates(World& world);
