// The gravity a vessel falls under: the celestial bodies as point masses, where they are at any
// time, and the acceleration they give a vessel whose state is kept relative to one of them.
//
// A vessel's state is relative to its reference body R (or global when it has none), and so is
// its acceleration. With r_j the global position of body j and x the vessel's position relative
// to R (r = r_R + x),
//
//   a = -GM_R x / |x|^3  +  sum_{j != R} GM_j (d_j - x) / |d_j - x|^3  -  a_R,   d_j = r_j - r_R,
//   a_R = sum_{j != R} GM_j d_j / |d_j|^3   if the host moves R along a real path, else 0.
//
// a_R is the reference's own acceleration as the host moves it: the pull of the other listed
// bodies on R, felt by R and vessel alike, so that only the difference (the tide) moves the
// vessel relative to R. A body placed from the ephemeris follows the path all the bodies' gravity
// gives it, listed or not; one given with numbers moves at constant velocity and so has no
// acceleration. Two things follow:
// - A scenario that lists Earth and Mars but not the Sun keeps a vessel in orbit round Earth:
//   Earth's fall round the unlisted Sun is in Earth's path but in no term here, so it does not
//   pull the vessel away from Earth. (Summing the listed bodies' pulls on a global state would:
//   the vessel would not follow Earth's curve round the Sun.)
// - The reference's own term is taken from x directly, and the others from the bodies' positions
//   relative to R, never from differences of global positions with the vessel's: a low orbit of
//   Earth 1.5e11 m from the origin keeps the precision of its 7e6 m radius.
// Without a reference (R = -1) the sum runs over every body with the vessel's global position.
#pragma once

#include <vector>

#include "simulator_api/values.h"

/// A body whose gravity vessels fall under: a point mass.
struct Attractor {
  double gm;  ///< the gravitational parameter G M, m^3/s^2
  /// Whether the host moves the body along a real path (a body placed from the ephemeris: true),
  /// or at constant velocity (a body given with numbers: false).
  bool accelerates;
};

/// Where the attractors are at any time: the world's bodies from their ephemeris tracks or their
/// constant velocity; a test's or a benchmark's on paths of its own.
class AttractorPaths {
 public:
  virtual ~AttractorPaths() = default;
  /// The global positions (m, the host's global frame) of all the attractors at simulation time
  /// `time` (s), into out[0..count) in the order of the field's attractors: the same positions
  /// for the same time for as long as a field uses them (a world whose bodies change course
  /// makes a new field), since the field keeps those of the time it asked for last.
  virtual void PositionsAt(double time, VECTOR3* out) const = 0;
};

/// The attractors and their paths: the acceleration of a vessel anywhere, at any time. Not for
/// use from two threads at once (it keeps the bodies' positions of its last evaluation).
class GravityField {
 public:
  /// The field of `attractors`, placed by `paths`, which must outlive the field.
  GravityField(std::vector<Attractor> attractors, const AttractorPaths& paths);

  /// How many attractors there are; a vessel's reference is one of [0, count), or -1 for none.
  int Count() const { return static_cast<int>(attractors_.size()); }
  const Attractor& AttractorAt(int index) const { return attractors_[static_cast<std::size_t>(index)]; }

  /// The acceleration (m/s^2) at time `time` of a vessel at `position`, relative to attractor
  /// `reference` (global when -1), in the frame of that position: the formula above. Infinite or
  /// NaN where the vessel is at a body's centre.
  VECTOR3 Acceleration(double time, int reference, const VECTOR3& position) const;

 private:
  std::vector<Attractor> attractors_;
  const AttractorPaths* paths_;
  // The bodies' positions at the time asked for last. An integration step asks twice for the
  // time at its end (Dormand-Prince's last two stages), the second time from here.
  mutable std::vector<VECTOR3> places_;
  mutable double placesTime_;
};
