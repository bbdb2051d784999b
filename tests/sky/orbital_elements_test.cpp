// A vessel's state from orbital elements: places and velocities worked out by hand for orbits
// whose every element shows in the result, the geometry of a grid of orbits against libnova's
// solution of Kepler's equation, the direction of the angular momentum in the host's
// left-handed axes, eccentricities a rounding below 1, and every refusal's text.
#include "sim/sky/orbital_elements.h"

#include <gtest/gtest.h>
#include <libnova/elliptic_motion.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace {

constexpr double kEarthGm = 3.986004418e14;  // m^3/s^2, WGS 84's
const double kPi = std::acos(-1.0);
const double kDegree = kPi / 180;

// Rounding leaves about 1e-9 m on an orbit of 1e7 m; a wrong axis, sign or anomaly is off by
// thousands of kilometres, and an error of a unit in the last place of an angle by 1e-9 m.
constexpr double kPlaceTolerance = 1e-6;  // m
constexpr double kSpeedTolerance = 1e-9;  // m/s
// Of distances and speeds taken relative to their size, over the whole grid.
constexpr double kRelativeTolerance = 1e-12;
// Of unit vectors' components.
constexpr double kDirectionTolerance = 1e-12;

double VisVivaSpeed(double r, double a) { return std::sqrt(kEarthGm * (2 / r - 1 / a)); }

const double kCircleSpeed = std::sqrt(kEarthGm / 7e6);
const double kPeriapsisSpeed = VisVivaSpeed(7e6, 1e7);   // a = 1e7 m, e = 0.3
const double kApoapsisSpeed = VisVivaSpeed(1.3e7, 1e7);  // the same orbit

double Dot(const VECTOR3& a, const VECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Norm(const VECTOR3& a) { return std::sqrt(Dot(a, a)); }
// The usual right-handed cross product of components.
VECTOR3 Cross(const VECTOR3& a, const VECTOR3& b) {
  return VECTOR3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// A vector of the host's axes (x, y, z) in the right-handed ecliptic frame's: (x, z, y).
VECTOR3 Ecliptic(const VECTOR3& host) { return VECTOR3{host.x, host.z, host.y}; }

void ExpectNear(const VECTOR3& actual, const VECTOR3& expected, double tolerance, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what << ": x";
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what << ": y";
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what << ": z";
}

OrbitalElements Elements(double a, double e, double iDeg, double nodeDeg, double argpDeg, double meanDeg) {
  return OrbitalElements{a, e, iDeg * kDegree, nodeDeg * kDegree, argpDeg * kDegree, meanDeg * kDegree};
}

// ---------------------------------------------------------------------------------------------

struct PlaceCase {
  const char* name;
  OrbitalElements elements;
  VECTOR3 position;  ///< host axes, worked out by hand
  VECTOR3 velocity;
};

void PrintTo(const PlaceCase& row, std::ostream* out) { *out << row.name; }

const double kSin30 = 0.5, kCos30 = std::sqrt(3.0) / 2;

const PlaceCase kPlaces[] = {
    // Inclination 0 turns from +x towards +z, as Earth does about the Sun in the built-in demo.
    {"CircleAtZeroAnomaly", Elements(7e6, 0, 0, 0, 0, 0), {7e6, 0, 0}, {0, 0, kCircleSpeed}},
    {"CircleAQuarterOn", Elements(7e6, 0, 0, 0, 0, 90), {0, 0, 7e6}, {-kCircleSpeed, 0, 0}},
    {"RetrogradeCircleAQuarterOn", Elements(7e6, 0, 180, 0, 0, 90), {0, 0, -7e6}, {-kCircleSpeed, 0, 0}},
    // The node is measured from +x towards the ecliptic's +Y, the host's +z; the ascending
    // node is where the orbit crosses the ecliptic going north, the host's +y.
    {"PolarCircleAtItsNode", Elements(7e6, 0, 90, 90, 0, 0), {0, 0, 7e6}, {0, kCircleSpeed, 0}},
    {"PolarCircleOverTheNorthPole", Elements(7e6, 0, 90, 0, 90, 0), {0, 7e6, 0}, {-kCircleSpeed, 0, 0}},
    // a = 1e7 m, e = 0.3: periapsis 7e6 m, apoapsis 1.3e7 m, the argument of periapsis turning
    // periapsis from the node (+x) to +z.
    {"Periapsis", Elements(1e7, 0.3, 0, 0, 90, 0), {0, 0, 7e6}, {-kPeriapsisSpeed, 0, 0}},
    {"Apoapsis", Elements(1e7, 0.3, 0, 0, 90, 180), {0, 0, -1.3e7}, {kApoapsisSpeed, 0, 0}},
    {"ApoapsisTwoTurnsOn", Elements(1e7, 0.3, 0, 0, 90, 180 + 720), {0, 0, -1.3e7}, {kApoapsisSpeed, 0, 0}},
    {"ApoapsisBackwards", Elements(1e7, 0.3, 0, 0, 90, -180), {0, 0, -1.3e7}, {kApoapsisSpeed, 0, 0}},
    {"InclinedPeriapsis", Elements(1e7, 0.3, 30, 0, 90, 0), {0, 7e6 * kSin30, 7e6 * kCos30}, {-kPeriapsisSpeed, 0, 0}},
    {"InclinedPeriapsisOfATurnedNode",
     Elements(1e7, 0.3, 30, 90, 90, 0),
     {-7e6 * kCos30, 7e6 * kSin30, 0},
     {0, 0, -kPeriapsisSpeed}},
};

class PlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceTest, IsWhereTheElementsPutIt) {
  const PlaceCase& c = GetParam();
  const Result<OrbitalState> state = StateFromElements(c.elements, kEarthGm);
  ASSERT_TRUE(state) << state.error();
  ExpectNear(state->position, c.position, kPlaceTolerance, "position");
  ExpectNear(state->velocity, c.velocity, kSpeedTolerance, "velocity");
}

INSTANTIATE_TEST_SUITE_P(Orbits, PlaceTest, ::testing::ValuesIn(kPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// The circular orbit of 7,000 km about Earth: 7,546.053 m/s, across the radius.
TEST(OrbitalElementsTest, ACircleOf7000KmAboutEarthIsFlownAt7546MetresPerSecond) {
  const Result<OrbitalState> state = StateFromElements(Elements(7e6, 0, 28.5, 40, 10, 77), kEarthGm);
  ASSERT_TRUE(state) << state.error();
  EXPECT_NEAR(Norm(state->position), 7e6, kPlaceTolerance);
  EXPECT_NEAR(Norm(state->velocity), 7546.053, 0.0005);
  EXPECT_NEAR(Dot(state->position, state->velocity) / (7e6 * kCircleSpeed), 0, kDirectionTolerance);
}

// ---------------------------------------------------------------------------------------------

// Over a grid of eccentricities and mean anomalies, in the orbit's plane (inclination 0: the
// host's x-z plane, periapsis at +x): the distance and true anomaly are those of libnova's
// eccentric anomaly (a bisection of Kepler's equation, another method), the speed is vis-viva's,
// the angular momentum that of the orbit, and the vessel climbs from periapsis to apoapsis.
TEST(OrbitalElementsTest, FollowsKeplersEquationAsLibnovaSolvesIt) {
  const double a = 1e7;
  for (const double e : {0.0, 0.1, 0.5, 0.9, 0.99, 0.999999}) {
    for (const double meanDeg : {0.0, 1e-7, 1.0, 30.0, 90.0, 179.9, 180.0, 200.0, 359.0, -45.0, 1000.0}) {
      const std::string what = "e " + std::to_string(e) + ", M " + std::to_string(meanDeg) + " deg";
      const Result<OrbitalState> state = StateFromElements(Elements(a, e, 0, 0, 0, meanDeg), kEarthGm);
      ASSERT_TRUE(state) << what << ": " << state.error();
      const VECTOR3& r = state->position;
      const VECTOR3& v = state->velocity;
      EXPECT_EQ(r.y, 0) << what;
      EXPECT_EQ(v.y, 0) << what;

      const double eccentricAnomalyDeg = ln_solve_kepler(e, meanDeg);
      const double distance = ln_get_ell_radius_vector(a, e, eccentricAnomalyDeg);
      // Near periapsis of a narrow orbit r = a (1 - e cos E) is a small difference: the rounding
      // of e alone moves it by about 2^-53 a, so every relative tolerance grows by a / r there.
      const double narrowing = a / distance;
      EXPECT_NEAR(Norm(r), distance, kRelativeTolerance * a) << what;
      // The true anomaly's rounding grows as the orbit narrows: sqrt((1 + e) / (1 - e)) near periapsis.
      const double trueAnomaly = std::remainder(ln_get_ell_true_anomaly(e, eccentricAnomalyDeg) * kDegree, 2 * kPi);
      const double angleTolerance = kRelativeTolerance * std::sqrt((1 + e) / (1 - e));
      EXPECT_NEAR(std::remainder(std::atan2(r.z, r.x) - trueAnomaly, 2 * kPi), 0, angleTolerance) << what;

      // Vis-viva is a small difference itself near apoapsis of a narrow orbit, 2 / r - 1 / a.
      const double speed = VisVivaSpeed(Norm(r), a);
      const double visVivaSpread = (2 / distance) / (2 / distance - 1 / a);
      EXPECT_NEAR(Norm(v), speed, kRelativeTolerance * (narrowing + visVivaSpread) * speed) << what;
      const double angularMomentum = std::sqrt(kEarthGm * a * (1 - e) * (1 + e));
      EXPECT_NEAR(Norm(Cross(Ecliptic(r), Ecliptic(v))), angularMomentum,
                  kRelativeTolerance * narrowing * angularMomentum)
          << what;
      // A circle neither climbs nor falls.
      const double climb = Dot(r, v) / (Norm(r) * Norm(v));
      if (e > 0 && std::sin(trueAnomaly) > 1e-6) {
        EXPECT_GT(climb, 0) << what << ": away from periapsis";
      } else if (e > 0 && std::sin(trueAnomaly) < -1e-6) {
        EXPECT_LT(climb, 0) << what << ": back towards periapsis";
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------

// In the right-handed ecliptic frame the angular momentum of inclination i and node W points
// along (sin i sin W, -sin i cos W, cos i); the host's axes are that frame's with y and z
// swapped, so the host's vectors are taken back before the cross product.
TEST(OrbitalElementsTest, TheAngularMomentumFollowsInclinationAndNode) {
  const struct {
    double inclinationDeg, nodeDeg;
  } orientations[] = {{0, 0}, {30, 0}, {30, 90}, {60, 200}, {120, 45}, {90, 300}, {180, 0}};
  for (const auto& o : orientations) {
    const std::string what = "i " + std::to_string(o.inclinationDeg) + ", node " + std::to_string(o.nodeDeg);
    const Result<OrbitalState> state =
        StateFromElements(Elements(2e7, 0.2, o.inclinationDeg, o.nodeDeg, 40, 70), kEarthGm);
    ASSERT_TRUE(state) << what << ": " << state.error();
    VECTOR3 h = Cross(Ecliptic(state->position), Ecliptic(state->velocity));
    const double length = Norm(h);
    h = VECTOR3{h.x / length, h.y / length, h.z / length};
    const double i = o.inclinationDeg * kDegree, node = o.nodeDeg * kDegree;
    ExpectNear(h, VECTOR3{std::sin(i) * std::sin(node), -std::sin(i) * std::cos(node), std::cos(i)},
               kDirectionTolerance, what);
  }
}

// The mean anomaly of eccentric anomaly E, E - e sin E, in long double and as
// (1 - e) E + e (E - sin E) with E - sin E from its series where E is small: near e = 1 and
// periapsis the two terms of E - e sin E are all but equal, and a double difference of them
// would be mostly rounding.
long double MeanAnomalyOf(long double e, long double anomaly) {
  const long double magnitude = std::fabs(anomaly);
  long double eMinusSin = magnitude - std::sin(magnitude);
  if (magnitude < 0.1L) {  // through E^13 / 13!, whose next term is below 1e-19 of the sum
    const long double a2 = magnitude * magnitude;
    eMinusSin = magnitude * a2 / 6 * (1 - a2 / 20 * (1 - a2 / 42 * (1 - a2 / 72 * (1 - a2 / 110 * (1 - a2 / 156)))));
  }
  const long double mean = (1 - e) * magnitude + e * eMinusSin;
  return anomaly < 0 ? -mean : mean;
}

// Near e = 1 Kepler's equation is at its hardest about periapsis, where 1 - e cos E, Newton's
// divisor, all but vanishes and E - e sin E is a small difference of large terms: it converges
// still, within kMaxKeplerIterations, to a root of the equation. Mean anomalies down to the
// subnormal, for e a rounding below 1, take the most iterations.
TEST(OrbitalElementsTest, KeplersEquationConvergesForEccentricitiesNearOne) {
  for (const double e : {0.99, 0.999999, 1 - 1e-12, std::nextafter(1.0, 0.0)}) {
    for (const double mean : {5e-322, -1e-310, 1e-300, 1e-200, 1e-100, 1e-12, 1e-6, 1e-3, 0.1, 1.0, 3.0, -2.0, -1e-9}) {
      const Result<double> eccentricAnomaly = EccentricAnomaly(mean, e);
      ASSERT_TRUE(eccentricAnomaly) << "e " << e << ", M " << mean << ": " << eccentricAnomaly.error();
      // A subnormal E is as near as their spacing allows.
      const double tolerance = 1e-14 * std::fabs(mean) + std::numeric_limits<double>::denorm_min();
      EXPECT_NEAR(static_cast<double>(MeanAnomalyOf(e, *eccentricAnomaly)), mean, tolerance)
          << "e " << e << ", M " << mean << ", E " << *eccentricAnomaly;
    }
  }
  const Result<OrbitalState> state = StateFromElements(Elements(1e7, 0.99, 0, 0, 0, 0.5), kEarthGm);
  ASSERT_TRUE(state) << state.error();
  EXPECT_NEAR(Norm(state->velocity), VisVivaSpeed(Norm(state->position), 1e7),
              kRelativeTolerance * Norm(state->velocity));
}

// ---------------------------------------------------------------------------------------------

struct RefusalCase {
  const char* name;
  OrbitalElements elements;
  double gm;
  std::string error;
};

void PrintTo(const RefusalCase& row, std::ostream* out) { *out << row.name; }

const double kInfinity = HUGE_VAL;
const double kNan = std::nan("");
const OrbitalElements kGood = Elements(7e6, 0.1, 10, 20, 30, 40);

OrbitalElements With(OrbitalElements elements, double OrbitalElements::*field, double value) {
  elements.*field = value;
  return elements;
}

const std::string kAxisRefusal = "the semi-major axis must be a finite number of metres above 0, ";
const std::string kEccentricityRefusal = "the eccentricity must be at least 0 and below 1 (a closed orbit), ";
const std::string kGmRefusal = "the gravitational parameter must be a finite number above 0, ";

const RefusalCase kRefusals[] = {
    {"NoAxis", With(kGood, &OrbitalElements::semiMajorAxis, 0), kEarthGm, kAxisRefusal + "not 0"},
    {"NegativeAxis", With(kGood, &OrbitalElements::semiMajorAxis, -7e6), kEarthGm, kAxisRefusal + "not -7e+06"},
    {"InfiniteAxis", With(kGood, &OrbitalElements::semiMajorAxis, kInfinity), kEarthGm,
     kAxisRefusal + "not a finite number"},
    {"AxisNotANumber", With(kGood, &OrbitalElements::semiMajorAxis, kNan), kEarthGm,
     kAxisRefusal + "not a finite number"},
    {"NegativeEccentricity", With(kGood, &OrbitalElements::eccentricity, -0.1), kEarthGm,
     kEccentricityRefusal + "not -0.1"},
    {"Parabola", With(kGood, &OrbitalElements::eccentricity, 1), kEarthGm, kEccentricityRefusal + "not 1"},
    {"Hyperbola", With(kGood, &OrbitalElements::eccentricity, 1.5), kEarthGm, kEccentricityRefusal + "not 1.5"},
    {"EccentricityNotANumber", With(kGood, &OrbitalElements::eccentricity, kNan), kEarthGm,
     kEccentricityRefusal + "not a finite number"},
    {"InfiniteInclination", With(kGood, &OrbitalElements::inclination, kInfinity), kEarthGm,
     "the inclination is not a finite angle"},
    {"NodeNotANumber", With(kGood, &OrbitalElements::ascendingNode, kNan), kEarthGm,
     "the ascending node is not a finite angle"},
    {"InfiniteArgumentOfPeriapsis", With(kGood, &OrbitalElements::argumentOfPeriapsis, -kInfinity), kEarthGm,
     "the argument of periapsis is not a finite angle"},
    {"MeanAnomalyNotANumber", With(kGood, &OrbitalElements::meanAnomaly, kNan), kEarthGm,
     "the mean anomaly is not a finite angle"},
    {"NoGravity", kGood, 0, kGmRefusal + "not 0"},
    {"NegativeGravity", kGood, -kEarthGm, kGmRefusal + "not -398600441800000"},
    {"InfiniteGravity", kGood, kInfinity, kGmRefusal + "not a finite number"},
    {"GravityNotANumber", kGood, kNan, kGmRefusal + "not a finite number"},
    {"ApoapsisBeyondTheLargestNumber", Elements(1e308, 0.9, 0, 0, 0, 180), kEarthGm,
     "the orbit's place or velocity is beyond the largest number"},
    {"SpeedBeyondTheLargestNumber", Elements(1e-300, 0, 0, 0, 0, 0), 1e300,
     "the orbit's place or velocity is beyond the largest number"},
};

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, SaysWhichValueIsAtFault) {
  const RefusalCase& c = GetParam();
  const Result<OrbitalState> state = StateFromElements(c.elements, c.gm);
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error(), c.error);
}

INSTANTIATE_TEST_SUITE_P(Values, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
