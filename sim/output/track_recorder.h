// The tracks of a flight, for drawing: each object's global position at the start and after
// every k-th step, k chosen so that a long run keeps about maxPoints points per object.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/world/world.h"

class TrackRecorder {
 public:
  TrackRecorder(std::uint64_t plannedSteps, std::uint64_t maxPoints = 2000);

  /// Records every object's position if this step is one to keep or final is true, and the
  /// first position of every object not seen before.
  void Record(const World& world, bool final = false);

  /// The recorded positions of the object with this id, oldest first.
  const std::vector<VECTOR3>& Track(std::size_t id) const;

 private:
  void RecordObject(const World& world, const SimObject& object);

  std::uint64_t every_;
  std::vector<std::vector<VECTOR3>> tracks_;  ///< by object id
  std::vector<std::uint64_t> lastStep_;       ///< by object id: the step last recorded, +1
};
