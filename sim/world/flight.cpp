/*
 * Turns a parsed scenario into a populated world, steps that world through a flight plan and
 * collects the state text of its vessels. Bodies go in before vessels, and the focus is chosen
 * once all vessels are loaded. During the flight each step hands the same slice of key events to
 * the world and then to the observer.
 */
#include "sim/world/flight.h"

#include <algorithm>
#include <cassert>

#include "sim/base/user_error.h"

void PopulateWorld(World& world, const Scenario& scenario) {
  for (const BodyEntry& body : scenario.bodies) {
    if (!body.fromEphemeris) {
      world.AddBody(body.name, body.position, body.velocity, body.radius, body.gm);
      continue;
    }
    try {
      world.AddEphemerisBody(body.name, body.gm, scenario.source + ":" + std::to_string(body.line) + ": ");
    } catch (const UserError& error) {
      throw UserError(scenario.source + ":" + std::to_string(body.line) + ": " + error.what());
    }
  }
  for (const VesselBlock& block : scenario.vessels) {
    world.LoadVessel(block, scenario.source);
  }
  const std::vector<SimObject*>& vessels = world.Vessels();
  if (vessels.empty()) {
    return;
  }
  SimObject* focus = vessels.front();
  if (!scenario.focus.empty()) {
    std::size_t seen = 0;
    for (SimObject* vessel : vessels) {
      // Only vessels of the wanted name are counted, from 1: occurrence 2 picks the second of
      // them. If there are too few, the first vessel keeps the focus.
      if (vessel->name == scenario.focus && ++seen == scenario.focusOccurrence) {
        focus = vessel;
        break;
      }
    }
  }
  world.SetFocus(focus);
}

void Fly(World& world, const FlightPlan& plan, const StepObserver& observe) {
  assert(observe && "something sees every step");
  // An event out of order would be sent at the step of the one before it.
  assert(std::is_sorted(plan.keys.begin(), plan.keys.end(),
                        [](const KeyEvent& a, const KeyEvent& b) { return a.step < b.step; }) &&
         "the key events are ordered by step");
  std::size_t nextKey = 0;
  for (std::uint64_t step = 1; step <= plan.steps; ++step) {
    const std::size_t firstKey = nextKey;
    // With events at steps 1, 1 and 4, step 1 takes two, steps 2 and 3 get an empty range and step
    // 4 takes one. Events after the last step are not sent.
    while (nextKey < plan.keys.size() && plan.keys[nextKey].step <= step) {
      ++nextKey;
    }
    world.Step(plan.stepLength, plan.keys.data() + firstKey, nextKey - firstKey);
    observe(world, plan.keys.data() + firstKey, nextKey - firstKey);
  }
}

std::vector<std::string> SaveVesselStates(World& world) {
  // By index, up to the vessels there are now: a save callback could create one more.
  const std::size_t count = world.Vessels().size();
  std::vector<std::string> states(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Vessels() is asked again on each turn, since a callback that creates a vessel may change the
    // list.
    world.SaveVesselState(*world.Vessels()[i], states[i]);
  }
  return states;
}
