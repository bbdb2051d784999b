// The ephemeris against an independent one, libnova (VSOP87 for the planets and the Earth,
// ELP 2000-82B for the Moon), and the global frame's origin, axes and handedness.
#include "sim/sky/ephemeris.h"

#include <gtest/gtest.h>
#include <libnova/libnova.h>

#include <array>
#include <cmath>

#include "geometry/vector_math.h"
#include "sim/sky/solar_system.h"

namespace {

using geometry::operator-;
using geometry::Cross;
using geometry::Dot;
using geometry::Length;

constexpr double kMetresPerAu = 149597870700.0;
constexpr double kArcsecondsPerRadian = 206264.80624709636;
constexpr double kMjdZero = 2400000.5;
constexpr double kSpeedOfLight = 299792458.0;

/// libnova's heliocentric place (ecliptic and equinox of J2000, degrees and au) in the host's
/// axes: ecliptic (X, Y, Z) as host (X, Z, Y), metres.
VECTOR3 FromEcliptic(double longitudeDegrees, double latitudeDegrees, double radius) {
  const double longitude = longitudeDegrees * M_PI / 180.0;
  const double latitude = latitudeDegrees * M_PI / 180.0;
  const double r = radius * kMetresPerAu;
  return VECTOR3{r * std::cos(latitude) * std::cos(longitude), r * std::sin(latitude),
                 r * std::cos(latitude) * std::sin(longitude)};
}

using HelioFunction = void (*)(double, ln_helio_posn*);

/// libnova's heliocentric place of a planet at the modified Julian date, host axes, m.
VECTOR3 LibnovaHeliocentric(HelioFunction function, double mjd) {
  ln_helio_posn place{};
  function(mjd + kMjdZero, &place);
  return FromEcliptic(place.L, place.B, place.R);
}

/// libnova's geocentric Moon (ELP 2000-82B, ecliptic of J2000, km) in the host's axes, m.
VECTOR3 LibnovaMoon(double mjd) {
  ln_rect_posn moon{};
  ln_get_lunar_geo_posn(mjd + kMjdZero, &moon, 0.0);
  return VECTOR3{moon.X * 1e3, moon.Z * 1e3, moon.Y * 1e3};
}

VECTOR3 Heliocentric(SolarSystemBody body, double mjd) {
  return EphemerisState(body, mjd).position - EphemerisState(SolarSystemBody::Sun, mjd).position;
}

double AngleArcseconds(const VECTOR3& a, const VECTOR3& b) {
  return std::atan2(Length(Cross(a, b)), Dot(a, b)) * kArcsecondsPerRadian;
}

// Dates across the stated span, as modified Julian dates (TT): its ends, and between them
// every 15 years or so, at hours that are no whole day.
constexpr std::array<double, 9> kDates = {
    33282.0,    // 1950-01-01 0h, the first
    38000.25,   // 1962-11-29
    43500.5,    // 1978-02-23
    51544.5,    // 2000-01-01 12h, J2000
    56000.75,   // 2012-03-14
    61049.0,    // 2026-01-09
    68000.125,  // 2052-06-04
    79000.375,  // 2082-07-27
    88069.0,    // 2100-01-01 0h, the last
};

// How far the two theories may be apart: ERFA's stated maximum error of the body (eraPlan94:
// against DE200 over 1800-2100, in longitude L, latitude B and distance R; eraEpv00: against
// DE405 over 1900-2100; eraMoon98: against ELP/MPP02 over 1950-2100) and libnova's VSOP87 and
// ELP 2000-82B, stated within 1" of their fitted ephemerides over these years; the direction's
// bound is the hypotenuse of L's and B's.
struct Tolerance {
  SolarSystemBody body;
  HelioFunction libnova;  ///< null: the Moon, geocentric
  double arcseconds;      ///< of the heliocentric (the Moon: geocentric) direction
  double kilometres;      ///< of the distance from the Sun (the Moon: from the Earth)
  const char* reason;
};

// eraPlan94's L, B, R maxima plus 1" and VSOP87's share of the distance at the planet's distance.
constexpr double MERCURY_ARCSEC_TOL = 8.0, MERCURY_KM_TOL = 800.0;
constexpr double VENUS_ARCSEC_TOL = 8.0, VENUS_KM_TOL = 1700.0;
constexpr double MARS_ARCSEC_TOL = 27.0, MARS_KM_TOL = 10500.0;
constexpr double JUPITER_ARCSEC_TOL = 80.0, JUPITER_KM_TOL = 86000.0;
constexpr double SATURN_ARCSEC_TOL = 90.0, SATURN_KM_TOL = 270000.0;
constexpr double URANUS_ARCSEC_TOL = 88.0, URANUS_KM_TOL = 675000.0;
constexpr double NEPTUNE_ARCSEC_TOL = 13.0, NEPTUNE_KM_TOL = 270000.0;
// eraEpv00's 11.2 km (0.015" at 1 au) plus VSOP87's 1" and its share of the distance.
constexpr double EARTH_ARCSEC_TOL = 1.1, SUN_EARTH_KM_TOL = 15.0;
// eraMoon98's worst 18.3" and 31.7 km plus ELP 2000-82B's 1" and its kilometre.
constexpr double MOON_ARCSEC_TOL = 20.0, MOON_KM_TOL = 34.0;

const std::array<Tolerance, 9> kTolerances = {{
    {SolarSystemBody::Mercury, ln_get_mercury_helio_coords, MERCURY_ARCSEC_TOL, MERCURY_KM_TOL,
     "L 7\", B 1\", R 500 km"},
    {SolarSystemBody::Venus, ln_get_venus_helio_coords, VENUS_ARCSEC_TOL, VENUS_KM_TOL, "L 7\", B 1\", R 1100 km"},
    {SolarSystemBody::Earth, ln_get_earth_helio_coords, EARTH_ARCSEC_TOL, SUN_EARTH_KM_TOL, "eraEpv00: 11.2 km"},
    {SolarSystemBody::Mars, ln_get_mars_helio_coords, MARS_ARCSEC_TOL, MARS_KM_TOL, "L 26\", B 1\", R 9000 km"},
    {SolarSystemBody::Jupiter, ln_get_jupiter_helio_coords, JUPITER_ARCSEC_TOL, JUPITER_KM_TOL,
     "L 78\", B 6\", R 82000 km"},
    {SolarSystemBody::Saturn, ln_get_saturn_helio_coords, SATURN_ARCSEC_TOL, SATURN_KM_TOL,
     "L 87\", B 14\", R 263000 km"},
    {SolarSystemBody::Uranus, ln_get_uranus_helio_coords, URANUS_ARCSEC_TOL, URANUS_KM_TOL,
     "L 86\", B 7\", R 661000 km"},
    {SolarSystemBody::Neptune, ln_get_neptune_helio_coords, NEPTUNE_ARCSEC_TOL, NEPTUNE_KM_TOL,
     "L 11\", B 2\", R 248000 km"},
    {SolarSystemBody::Moon, nullptr, MOON_ARCSEC_TOL, MOON_KM_TOL, "eraMoon98: 18.3\", 31.7 km"},
}};

TEST(Ephemeris, IsAvailableInThisBuild) {
  const Status available = EphemerisAvailable();
  EXPECT_TRUE(available.has_value()) << available.error();
}

TEST(Ephemeris, AgreesWithLibnovaAcrossTheSpan) {
  for (const Tolerance& row : kTolerances) {
    for (const double mjd : kDates) {
      SCOPED_TRACE(testing::Message() << FactsOf(row.body).name << " at MJD " << mjd
                                      << " (ERFA's own bound: " << row.reason << ")");
      VECTOR3 ours{};
      VECTOR3 theirs{};
      if (row.libnova != nullptr) {
        ours = Heliocentric(row.body, mjd);
        theirs = LibnovaHeliocentric(row.libnova, mjd);
      } else {
        ours =
            EphemerisState(SolarSystemBody::Moon, mjd).position - EphemerisState(SolarSystemBody::Earth, mjd).position;
        theirs = LibnovaMoon(mjd);
      }
      EXPECT_LE(AngleArcseconds(ours, theirs), row.arcseconds);
      EXPECT_LE(std::fabs(Length(ours) - Length(theirs)) / 1e3, row.kilometres);
    }
  }
}

TEST(Ephemeris, AllBodiesAtOnceAreEachBodysPlace) {
  for (const double mjd : kDates) {
    const std::array<BodyState, kSolarSystemBodyCount> all = EphemerisStates(mjd);
    for (std::size_t i = 0; i < kSolarSystemBodyCount; ++i) {
      const BodyState one = EphemerisState(static_cast<SolarSystemBody>(i), mjd);
      const BodyState& fromAll = all[i];
      EXPECT_TRUE(one.position.x == fromAll.position.x && one.position.y == fromAll.position.y &&
                  one.position.z == fromAll.position.z && one.velocity.x == fromAll.velocity.x &&
                  one.velocity.y == fromAll.velocity.y && one.velocity.z == fromAll.velocity.z)
          << FactsOf(static_cast<SolarSystemBody>(i)).name << " at MJD " << mjd;
    }
  }
}

// The light-time from the Earth to Mars, geometric (the two places at one date), from ours and
// from libnova's: within a second, where the two theories' Mars differ by some 10,000 km at most
// (0.03 s).
constexpr double LIGHT_TIME_SECONDS_TOL = 1.0;

TEST(Ephemeris, LightTimeFromEarthToMarsAgreesWithLibnova) {
  struct Row {
    const char* date;
    double mjd;
  };
  const Row rows[] = {
      {"2027-02-19, near opposition", 61455.0},
      {"2026-01-09, near conjunction", 61049.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.date);
    const double ours = Length(EphemerisState(SolarSystemBody::Mars, row.mjd).position -
                               EphemerisState(SolarSystemBody::Earth, row.mjd).position) /
                        kSpeedOfLight;
    const double theirs = Length(LibnovaHeliocentric(ln_get_mars_helio_coords, row.mjd) -
                                 LibnovaHeliocentric(ln_get_earth_helio_coords, row.mjd)) /
                          kSpeedOfLight;
    EXPECT_NEAR(ours, theirs, LIGHT_TIME_SECONDS_TOL);
  }
  // Near opposition Mars is some 100 million km away, near conjunction beyond the Sun: the rows
  // are the dates they say.
  const double opposition = Length(EphemerisState(SolarSystemBody::Mars, 61455.0).position -
                                   EphemerisState(SolarSystemBody::Earth, 61455.0).position) /
                            kSpeedOfLight;
  EXPECT_LT(opposition, 400.0);
  const double conjunction = Length(EphemerisState(SolarSystemBody::Mars, 61049.0).position -
                                    EphemerisState(SolarSystemBody::Earth, 61049.0).position) /
                             kSpeedOfLight;
  EXPECT_GT(conjunction, 1150.0);
}

// The axes against the calendar: at the March equinox the Sun is seen from the Earth towards the
// equinox (+x), at the June solstice towards ecliptic longitude 90 degrees (+z), at the
// September equinox the Earth is at +x from the Sun moving towards +z; and the Earth goes round
// anticlockwise seen from the ecliptic's north (+y), which in these left-handed axes makes the
// cross product of its place and velocity, taken by the usual formula, point to -y.
TEST(Ephemeris, AxesAreTheEclipticOfJ2000AsTheHostOrdersThem) {
  constexpr double kDegree = M_PI / 180.0;
  const double marchEquinox = 61119.615;     // 2026-03-20 14:46 UT
  const double juneSolstice = 61212.36;      // 2026-06-21 08:24
  const double septemberEquinox = 61306.26;  // 2026-09-23 00:05
  const VECTOR3 sunInMarch = Heliocentric(SolarSystemBody::Earth, marchEquinox);
  EXPECT_LT(AngleArcseconds(VECTOR3{-1.0, 0.0, 0.0}, sunInMarch), 0.5 * kDegree * kArcsecondsPerRadian);
  const VECTOR3 sunInJune = Heliocentric(SolarSystemBody::Earth, juneSolstice);
  EXPECT_LT(AngleArcseconds(VECTOR3{0.0, 0.0, -1.0}, sunInJune), 0.5 * kDegree * kArcsecondsPerRadian);
  const VECTOR3 earthInSeptember = Heliocentric(SolarSystemBody::Earth, septemberEquinox);
  EXPECT_LT(AngleArcseconds(VECTOR3{1.0, 0.0, 0.0}, earthInSeptember), 0.5 * kDegree * kArcsecondsPerRadian);
  const VECTOR3 velocity = EphemerisState(SolarSystemBody::Earth, septemberEquinox).velocity -
                           EphemerisState(SolarSystemBody::Sun, septemberEquinox).velocity;
  EXPECT_GT(velocity.z, 29000.0);  // m/s, the Earth's orbital speed, all towards +z

  // The Earth's orbit lies in the x-z plane, the ecliptic, and its angular momentum points to -y.
  for (const double mjd : kDates) {
    const VECTOR3 place = Heliocentric(SolarSystemBody::Earth, mjd);
    const VECTOR3 motion =
        EphemerisState(SolarSystemBody::Earth, mjd).velocity - EphemerisState(SolarSystemBody::Sun, mjd).velocity;
    const VECTOR3 momentum = Cross(place, motion);
    EXPECT_LT(momentum.y / Length(momentum), -0.99999) << "MJD " << mjd;
  }
  // Mercury's orbit is inclined 7 degrees, ascending node at longitude 48: at heliocentric
  // longitude 138 degrees it is north of the ecliptic, towards +y.
  int northOfTheNode = 0;
  for (int day = 0; day < 88; ++day) {  // a year of Mercury's, from 2026-01-01
    const double mjd = 61041.0 + day;
    const VECTOR3 mercury = Heliocentric(SolarSystemBody::Mercury, mjd);
    const double longitude = std::atan2(mercury.z, mercury.x) / kDegree;
    if (std::fabs(longitude - 138.0) < 4.0) {  // it moves 3 to 6 degrees a day: a day or two
      ++northOfTheNode;
      EXPECT_GT(mercury.y / Length(mercury), std::sin(6.0 * kDegree)) << "MJD " << mjd;
    }
  }
}

// The origin is the barycentre: the Sun sits where the planets' masses balance it, each planet
// at libnova's heliocentric place (the Earth's standing for the Earth and the Moon), within
// the planets' errors scaled by their share of the mass (Jupiter's 80,000 km by 1/1047, ...).
constexpr double BARYCENTRE_KM_TOL = 500.0;

TEST(Ephemeris, OriginIsTheSolarSystemBarycentre) {
  using geometry::operator*;
  using geometry::operator+=;
  for (const double mjd : kDates) {
    SCOPED_TRACE(testing::Message() << "MJD " << mjd);
    double totalGm = FactsOf(SolarSystemBody::Sun).gm;
    VECTOR3 weighted{0.0, 0.0, 0.0};
    for (const Tolerance& row : kTolerances) {
      if (row.libnova == nullptr) {
        continue;
      }
      double gm = FactsOf(row.body).gm;
      if (row.body == SolarSystemBody::Earth) {
        gm += FactsOf(SolarSystemBody::Moon).gm;
      }
      weighted += LibnovaHeliocentric(row.libnova, mjd) * gm;
      totalGm += gm;
    }
    const VECTOR3 expectedSun = weighted * (-1.0 / totalGm);
    const VECTOR3 sun = EphemerisState(SolarSystemBody::Sun, mjd).position;
    EXPECT_LE(Length(sun - expectedSun) / 1e3, BARYCENTRE_KM_TOL)
        << "the Sun " << Length(sun) / 1e3 << " km from the origin";
  }
}

}  // namespace
