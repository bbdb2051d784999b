/*
 * Sums point-mass pulls on a vessel, at a global position or relative to one attractor. A call
 * first refreshes the attractor positions, which mutable members keep between calls, if its time
 * differs from the last. With a reference, the other bodies are taken as offsets from it and its
 * own pull comes last.
 */
#include "sim/sky/gravity_field.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

/// GM s / |s|^3: the pull towards a point mass GM at offset s from the one pulled.
inline VECTOR3 PullTowards(double gm, const VECTOR3& s) {
  const double squared = s.x * s.x + s.y * s.y + s.z * s.z;
  // With gm 8 and s (0, 0, 2) the factor is 8 / (4 * 2) = 1, so the pull is 2 = 8 / 2^2. A zero s
  // gives NaN.
  const double factor = gm / (squared * std::sqrt(squared));
  return VECTOR3{s.x * factor, s.y * factor, s.z * factor};
}

}  // namespace

// places_ is sized from attractors_, as the parameter is already moved from, so attractors_ must
// stay declared first.
GravityField::GravityField(std::vector<Attractor> attractors, const AttractorPaths& paths)
    : attractors_(std::move(attractors)),
      paths_(&paths),
      places_(attractors_.size()),
      placesTime_(std::numeric_limits<double>::quiet_NaN()) {}

VECTOR3 GravityField::Acceleration(double time, int reference, const VECTOR3& position) const {
  // NaN equals nothing, so the initial placesTime_ forces a fetch on the first call.
  if (!(time == placesTime_)) {
    paths_->PositionsAt(time, places_.data());
    placesTime_ = time;
  }
  const std::size_t count = attractors_.size();
  VECTOR3 sum{0.0, 0.0, 0.0};
  if (reference < 0) {
    for (std::size_t j = 0; j < count; ++j) {
      const VECTOR3& body = places_[j];
      const VECTOR3 pull =
          PullTowards(attractors_[j].gm, VECTOR3{body.x - position.x, body.y - position.y, body.z - position.z});
      sum = VECTOR3{sum.x + pull.x, sum.y + pull.y, sum.z + pull.z};
    }
    return sum;
  }

  const auto own = static_cast<std::size_t>(reference);
  const VECTOR3 origin = places_[own];
  const bool referenceAccelerates = attractors_[own].accelerates;
  for (std::size_t j = 0; j < count; ++j) {
    // The reference's d is zero, which would make onReference NaN.
    if (j == own) {
      continue;
    }
    const VECTOR3 d{places_[j].x - origin.x, places_[j].y - origin.y, places_[j].z - origin.z};
    const double gm = attractors_[j].gm;
    const VECTOR3 pull = PullTowards(gm, VECTOR3{d.x - position.x, d.y - position.y, d.z - position.z});
    sum = VECTOR3{sum.x + pull.x, sum.y + pull.y, sum.z + pull.z};
    if (referenceAccelerates) {
      const VECTOR3 onReference = PullTowards(gm, d);
      sum = VECTOR3{sum.x - onReference.x, sum.y - onReference.y, sum.z - onReference.z};
    }
  }
  // The reference's own pull last, from the relative position alone: -GM_R x / |x|^3.
  const VECTOR3 ownPull = PullTowards(attractors_[own].gm, position);
  // Subtracted because position points away from the reference.
  return VECTOR3{sum.x - ownPull.x, sum.y - ownPull.y, sum.z - ownPull.z};
}
