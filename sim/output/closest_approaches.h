// Each vessel's closest approach to each object its callbacks looked up by name (its target, the
// Sun, ...): when it came nearest in the flight and how near, for the run's summary. A pulse's
// arrival at its target can be read from it, and compared with the light-time of the day.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim/world/world.h"

/// The nearest a vessel came to one object.
struct ClosestApproach {
  std::string objectName;  ///< as the vessel's callbacks looked it up
  double distance;         ///< between the two centres, m
  double time;             ///< simulation time of the approach, s
};

class ClosestApproaches {
 public:
  /// After every step: each vessel's distance to each object it has looked up so far that
  /// exists (the oldest of that name, as a lookup finds it), the vessel itself left out. Between
  /// two steps the two are taken to move at constant velocity relative to each other, so that a
  /// pass between the grid's points (a pulse that crosses a planet's distance in a fraction of a
  /// step) is found at its own time, not at the nearer step.
  void Observe(const World& world);

  /// The approaches of vessel, in the order the objects it looked up were first found; empty for
  /// a vessel that looked nothing up, or whose objects never existed while it flew.
  std::vector<ClosestApproach> Of(const SimObject& vessel) const;

 private:
  struct Track {
    const SimObject* object;  ///< what the lookup of nearest.objectName finds
    VECTOR3 lastOffset;       ///< the object's position minus the vessel's at lastTime, global, m
    double lastTime;
    ClosestApproach nearest;
  };
  std::map<std::size_t, std::vector<Track>> tracks_;  ///< by vessel id
};
