// The track of a body between the ephemeris's samples: how far it strays from the ephemeris
// itself, and that a place depends only on the time asked for.
#include "sim/sky/ephemeris_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "geometry/vector_math.h"
#include "sim/sky/ephemeris.h"
#include "sim/sky/solar_system.h"

namespace {

using geometry::operator-;
using geometry::Length;

constexpr double kSecondsPerDay = 86400.0;

// What the header states, per body: how far the track's place and velocity may be from the
// ephemeris's own between samples. The Sun, the Earth and the Moon: centimetres, the fourth-order
// error of the interpolation itself (the Moon's velocity: eraMoon98 leaves out the ecliptic's
// precession, under 3 mm/s, so its velocity is not quite its places' derivative). The planets:
// eraPlan94's velocity is that of the mean Keplerian orbit, not the derivative of its perturbed
// places, by up to tens of m/s (its stated velocity errors against DE200 are of that size); as
// the interpolation's slopes that puts its places up to about a metre off, and its velocity,
// the derivative of those places, as far from eraPlan94's as eraPlan94's is from the truth.
// Either is far below the ephemeris's own error: 11 km for the Earth, 32 km for the Moon,
// hundreds to hundreds of thousands of km for the planets.
constexpr double TRACK_POSITION_TOL = 0.05;         // m: Sun, Earth, Moon
constexpr double PLANET_TRACK_POSITION_TOL = 2.0;   // m
constexpr double TRACK_VELOCITY_TOL = 1e-4;         // m/s: Sun, Earth
constexpr double MOON_TRACK_VELOCITY_TOL = 0.01;    // m/s
constexpr double PLANET_TRACK_VELOCITY_TOL = 50.0;  // m/s

struct TrackRow {
  SolarSystemBody body;
  double days;  ///< how long a stretch from each start: a whole turn where it is fast
  double positionTolerance;
  double velocityTolerance;
};

const TrackRow kTrackRows[] = {
    {SolarSystemBody::Sun, 5.0, TRACK_POSITION_TOL, TRACK_VELOCITY_TOL},
    {SolarSystemBody::Mercury, 88.0, PLANET_TRACK_POSITION_TOL, PLANET_TRACK_VELOCITY_TOL},  // its year: perihelion
    {SolarSystemBody::Venus, 5.0, PLANET_TRACK_POSITION_TOL, PLANET_TRACK_VELOCITY_TOL},
    {SolarSystemBody::Earth, 5.0, TRACK_POSITION_TOL, TRACK_VELOCITY_TOL},
    {SolarSystemBody::Moon, 28.0, TRACK_POSITION_TOL, MOON_TRACK_VELOCITY_TOL},  // a month: its perigee
    {SolarSystemBody::Mars, 5.0, PLANET_TRACK_POSITION_TOL, PLANET_TRACK_VELOCITY_TOL},
    {SolarSystemBody::Jupiter, 5.0, PLANET_TRACK_POSITION_TOL, PLANET_TRACK_VELOCITY_TOL},
    {SolarSystemBody::Saturn, 5.0, PLANET_TRACK_POSITION_TOL, PLANET_TRACK_VELOCITY_TOL},
    {SolarSystemBody::Uranus, 5.0, PLANET_TRACK_POSITION_TOL, PLANET_TRACK_VELOCITY_TOL},
    {SolarSystemBody::Neptune, 5.0, PLANET_TRACK_POSITION_TOL, PLANET_TRACK_VELOCITY_TOL},
};

bool SameBits(const VECTOR3& a, const VECTOR3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// At the middle of each interval, where the interpolation strays furthest, from starts at both
// ends of the span and between.
TEST(EphemerisTrack, StaysWithinItsBoundOfTheEphemerisBetweenSamples) {
  for (const TrackRow& row : kTrackRows) {
    for (const double startMjd : {33282.3, 61049.0, 88000.0}) {
      SCOPED_TRACE(testing::Message() << FactsOf(row.body).name << " from MJD " << startMjd);
      EphemerisTrack track(row.body, startMjd);
      double worstPosition = 0.0;
      double worstVelocity = 0.0;
      const int intervals = static_cast<int>(row.days * kSecondsPerDay / kEphemerisTrackInterval);
      for (int interval = 0; interval < intervals; ++interval) {
        const double time = (interval + 0.5) * kEphemerisTrackInterval;
        const BodyState exact = EphemerisState(row.body, startMjd + time / kSecondsPerDay);
        const BodyState interpolated = track.StateAt(time);
        worstPosition = std::max(worstPosition, Length(interpolated.position - exact.position));
        worstVelocity = std::max(worstVelocity, Length(interpolated.velocity - exact.velocity));
        ASSERT_TRUE(SameBits(track.PositionAt(time), interpolated.position)) << "at " << time << " s";
      }
      EXPECT_LE(worstPosition, row.positionTolerance);
      EXPECT_LE(worstVelocity, row.velocityTolerance);
      std::printf("%-8s from MJD %-8g worst place %.4f m, velocity %.6f m/s\n", FactsOf(row.body).name, startMjd,
                  worstPosition, worstVelocity);
    }
  }
}

TEST(EphemerisTrack, IsTheEphemerisItselfAtItsSamples) {
  const double startMjd = 61049.0;
  EphemerisTrack track(SolarSystemBody::Moon, startMjd);
  for (const int index : {0, 1, 2, 7, 8, 9, 500, 3}) {
    const double time = index * kEphemerisTrackInterval;
    const BodyState exact = EphemerisState(SolarSystemBody::Moon, startMjd + time / kSecondsPerDay);
    EXPECT_TRUE(SameBits(track.PositionAt(time), exact.position)) << "sample " << index;
  }
}

// A place depends on the time asked for alone: times asked in the order an integrator asks
// them (close together, hours ahead, back again, before time 0) give the bits a fresh track
// gives for each, as a flight continued from a save, with the same time origin, would ask.
TEST(EphemerisTrack, APlaceDependsOnlyOnTheTimeAskedFor) {
  const double startMjd = 70000.0;
  const double times[] = {10.0,    10.5, 11.0, 4 * 3600.0 + 7.0, 25.0, 13 * 3600.0, 12.0, 9 * 3600.0 + 1.0,
                          -1800.0, 10.5, 1e9};
  EphemerisTrack reused(SolarSystemBody::Mars, startMjd);
  for (const double time : times) {
    EphemerisTrack fresh(SolarSystemBody::Mars, startMjd);
    EXPECT_TRUE(SameBits(reused.PositionAt(time), fresh.PositionAt(time))) << "at " << time << " s";
  }
}

// Times beyond the grid's integers, and NaN, are asked of the ephemeris directly.
TEST(EphemerisTrack, TimesBeyondTheGridAreTheEphemerisDirectly) {
  EphemerisTrack track(SolarSystemBody::Earth, 51544.5);
  const double far = 1e20;
  EXPECT_TRUE(
      SameBits(track.PositionAt(far), EphemerisState(SolarSystemBody::Earth, 51544.5 + far / kSecondsPerDay).position));
  EXPECT_TRUE(std::isnan(track.PositionAt(std::nan("")).x));
}

}  // namespace
