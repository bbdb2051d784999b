#include "sim/sky/ephemeris.h"

#include <limits>

#if CORVANE_HAVE_ERFA
#include <erfa.h>
#include <erfam.h>

#include "sim/base/reproducible_math.h"
#endif

#if CORVANE_HAVE_ERFA

namespace {

// ERFA's units, au and au/day, in the host's.
constexpr double kMetresPerAu = ERFA_DAU;
constexpr double kSecondsPerDay = ERFA_DAYSEC;
// Modified Julian dates are Julian dates less this; ERFA takes a date in two parts, so the MJD
// is the second part whole.
constexpr double kMjdZero = ERFA_DJM0;

/// The IAU 2006 obliquity of the ecliptic at J2000, rad.
constexpr double kObliquityJ2000 = 84381.406 * ERFA_DAS2R;

/// ERFA's planet numbers for eraPlan94; 0 for the bodies it does not give.
int Plan94Number(SolarSystemBody body) {
  switch (body) {
    case SolarSystemBody::Mercury:
      return 1;
    case SolarSystemBody::Venus:
      return 2;
    case SolarSystemBody::Mars:
      return 4;
    case SolarSystemBody::Jupiter:
      return 5;
    case SolarSystemBody::Saturn:
      return 6;
    case SolarSystemBody::Uranus:
      return 7;
    case SolarSystemBody::Neptune:
      return 8;
    case SolarSystemBody::Sun:
    case SolarSystemBody::Earth:
    case SolarSystemBody::Moon:
      break;
  }
  return 0;
}

/// An equatorial vector (ICRS axes) of ERFA's in the host's global axes: turned about the
/// equinox into the ecliptic of J2000, (X, Y, Z), then ordered as the host's (X, Z, Y), scaled.
VECTOR3 ToGlobal(const double v[3], double scale) {
  static const double kCosObliquity = reproducible::Cos(kObliquityJ2000);
  static const double kSinObliquity = reproducible::Sin(kObliquityJ2000);
  const double eclipticY = kCosObliquity * v[1] + kSinObliquity * v[2];
  const double eclipticZ = kCosObliquity * v[2] - kSinObliquity * v[1];
  return VECTOR3{v[0] * scale, eclipticZ * scale, eclipticY * scale};
}

/// pv in ERFA's units (au, au/day, ICRS axes) as a BodyState.
BodyState ToBodyState(const double pv[2][3]) {
  return BodyState{ToGlobal(pv[0], kMetresPerAu), ToGlobal(pv[1], kMetresPerAu / kSecondsPerDay)};
}

void Add(double sum[2][3], const double a[2][3], const double b[2][3]) {
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 3; ++j) {
      sum[i][j] = a[i][j] + b[i][j];
    }
  }
}

/// The Earth's places from eraEpv00, and the Sun's barycentric place made of them, ERFA's units.
struct EarthAndSun {
  double earthHeliocentric[2][3];
  double earthBarycentric[2][3];
  double sun[2][3];
};

EarthAndSun EarthAndSunAt(double mjd) {
  // The status values only warn of a date outside the series' fitted span (the caller checks
  // the span itself) or of eraPlan94's Kepler iteration not converging, which it does for every
  // date from 1000 to 3000.
  EarthAndSun places{};
  (void)eraEpv00(kMjdZero, mjd, places.earthHeliocentric, places.earthBarycentric);
  // The Sun's barycentric place: the Earth's barycentric less its heliocentric.
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 3; ++j) {
      places.sun[i][j] = places.earthBarycentric[i][j] - places.earthHeliocentric[i][j];
    }
  }
  return places;
}

BodyState StateFrom(const EarthAndSun& places, SolarSystemBody body, double mjd) {
  if (body == SolarSystemBody::Earth) {
    return ToBodyState(places.earthBarycentric);
  }
  if (body == SolarSystemBody::Sun) {
    return ToBodyState(places.sun);
  }
  double relative[2][3];
  double place[2][3];
  if (body == SolarSystemBody::Moon) {
    eraMoon98(kMjdZero, mjd, relative);
    Add(place, places.earthBarycentric, relative);
  } else {
    (void)eraPlan94(kMjdZero, mjd, Plan94Number(body), relative);
    Add(place, places.sun, relative);
  }
  return ToBodyState(place);
}

}  // namespace

Status EphemerisAvailable() { return Ok(); }

BodyState EphemerisState(SolarSystemBody body, double mjd) { return StateFrom(EarthAndSunAt(mjd), body, mjd); }

std::array<BodyState, kSolarSystemBodyCount> EphemerisStates(double mjd) {
  const EarthAndSun places = EarthAndSunAt(mjd);
  std::array<BodyState, kSolarSystemBodyCount> states{};
  for (std::size_t i = 0; i < kSolarSystemBodyCount; ++i) {
    states[i] = StateFrom(places, static_cast<SolarSystemBody>(i), mjd);
  }
  return states;
}

#else  // a build without ERFA

Status EphemerisAvailable() {
  return Fail(
      "this corvane-sim was built without the ephemeris library (ERFA), so it cannot place the solar-system "
      "bodies from the ephemeris: see docs/windows.md");
}

BodyState EphemerisState(SolarSystemBody /*body*/, double /*mjd*/) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  return BodyState{VECTOR3{kNaN, kNaN, kNaN}, VECTOR3{kNaN, kNaN, kNaN}};
}

std::array<BodyState, kSolarSystemBodyCount> EphemerisStates(double mjd) {
  std::array<BodyState, kSolarSystemBodyCount> states{};
  for (std::size_t i = 0; i < kSolarSystemBodyCount; ++i) {
    states[i] = EphemerisState(static_cast<SolarSystemBody>(i), mjd);
  }
  return states;
}

#endif
