// One body's place at any simulation time, for whatever asks for it many times per host step
// (the gravity integrator's substeps): the ephemeris sampled on a fixed grid of times and
// interpolated between samples.
#pragma once

#include <array>
#include <cstdint>

#include "sim/sky/ephemeris.h"
#include "sim/sky/solar_system.h"
#include "simulator_api/values.h"

/// The interval of the grid, s. Between samples the track stays within 5 cm of the ephemeris's
/// own place for the Sun, the Earth and the Moon (the interpolation's own error: the Moon's
/// monthly turn is the fastest), and within 2 m for the planets, whose velocities from eraPlan94
/// are the mean Keplerian orbit's and not quite their places' derivative (up to tens of m/s),
/// which the interpolation takes as its slopes; tests/sky/ephemeris_track_test.cpp measures it
/// at the grid's midpoints (worst: 4 cm Moon, 1.2 m Mercury). Far below the ephemeris's own
/// error: 11 km for the Earth, 32 km for the Moon, 500 km and more for the planets.
inline constexpr double kEphemerisTrackInterval = 3600.0;

/// The ephemeris of one body sampled every kEphemerisTrackInterval seconds of simulation time,
/// from simulation time 0 at startMjd, and interpolated between samples (cubic Hermite, on
/// position and velocity). The grid is anchored at time 0, so a flight saved and continued with
/// the same time origin samples the same points, and a place depends only on the time asked for,
/// not on which times were asked before. The last few samples are kept, so times close together,
/// a few hours ahead or a little earlier cost one interpolation each. One per body per world;
/// not for several threads at once.
class EphemerisTrack {
 public:
  EphemerisTrack(SolarSystemBody body, double startMjd);

  /// The body's place at time seconds after simulation time 0, m, global frame.
  VECTOR3 PositionAt(double time);
  /// Its place and velocity there (the interpolant's own derivative for the velocity).
  BodyState StateAt(double time);

 private:
  struct Sample {
    std::int64_t index;  ///< the grid point: time index * kEphemerisTrackInterval
    BodyState state;
  };
  static constexpr std::size_t kKeptSamples = 8;

  /// The samples either side of a time, and how far along between them it is.
  struct Interval {
    const BodyState* before;
    const BodyState* after;
    double fraction;  ///< in [0, 1)
  };

  const Sample& SampleAt(std::int64_t index);
  /// False for a time whose grid index is too large to keep (or NaN).
  bool Bracket(double time, Interval& interval);

  SolarSystemBody body_;
  double startMjd_;
  std::array<Sample, kKeptSamples> samples_;
};
