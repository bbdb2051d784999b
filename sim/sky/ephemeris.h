// The places of the solar-system bodies at a date, from ERFA (the IAU's SOFA routines as
// astropy maintains them in C): the Earth from eraEpv00 (VSOP2000, simplified), the other planets
// from eraPlan94 (Simon et al. 1994), the Moon from eraMoon98 (Meeus's ELP 2000-82 series).
//
// The global frame every place is given in:
// - origin: the solar-system barycentre, which moves inertially, so that the bodies' point-mass
//   gravity is right in it;
// - axes: the ecliptic and equinox of J2000, ERFA's equatorial (ICRS, J2000 mean equator) axes
//   turned about the equinox by the IAU 2006 obliquity at J2000, 84381.406 arcseconds;
// - as the simulator orders its axes: x towards the equinox, y towards the ecliptic's north pole,
//   z towards ecliptic longitude 90 degrees, i.e. host (x, y, z) = ecliptic (X, Z, Y). That frame
//   is left-handed: seen from the ecliptic's north (+y) the planets go round anticlockwise, from
//   +x towards +z.
// The places are geometric: no light-time, aberration or relativistic correction.
#pragma once

#include <array>

#include "sim/base/result.h"
#include "sim/sky/solar_system.h"
#include "simulator_api/values.h"

/// A body's place in the global frame: metres and metres per second.
struct BodyState {
  VECTOR3 position;
  VECTOR3 velocity;
};

/// The dates, as modified Julian dates, over which every body's place is as accurate as
/// docs/scenario.md ("The solar-system bodies") states: 1950-01-01 to 2100-01-01 0h, where
/// ERFA's own comparisons with JPL's ephemerides cover the Moon (1950-2100, eraMoon98), the Earth
/// (1900-2100, eraEpv00) and the planets (1800-2100, eraPlan94) alike.
inline constexpr double kEphemerisFirstMjd = 33282.0;
inline constexpr double kEphemerisLastMjd = 88069.0;

/// Whether this build has the ephemeris library: Ok, or one line saying why the bodies cannot
/// be placed (a build without ERFA; docs/windows.md).
[[nodiscard]] Status EphemerisAvailable();

/// The place of body at the modified Julian date mjd, read as Terrestrial Time (TT, which the
/// series take for TDB: the two differ by under 2 ms). Outside kEphemerisFirstMjd to
/// kEphemerisLastMjd it still answers, less accurately the further out (the caller warns). In a
/// build without the library every component is NaN.
BodyState EphemerisState(SolarSystemBody body, double mjd);

/// Every body's place at mjd, indexed by SolarSystemBody: what a host step that places them all
/// asks for. The same bits as EphemerisState for each, at the cost of about one of them (the
/// Earth's series, which every body's place from the barycentre needs, is the dearest part).
std::array<BodyState, kSolarSystemBodyCount> EphemerisStates(double mjd);
