#include "sim/sky/gravity_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/sky/standing_bodies.h"

namespace {

// The field against the same sums in long double (64-bit significands here), taken from the
// global positions: the vessel's pull from every body, less the reference's own where it moves.
constexpr double FIELD_REL_TOL = 1e-14;  // of the largest term, for the double sums' rounding

constexpr double kEarthGm = 3.986004418e14;
constexpr double kMoonGm = 4.9028e12;
constexpr double kSunGm = 1.32712440018e20;

struct LongVector {
  long double x, y, z;
};

LongVector PullOn(long double gm, const VECTOR3& body, const LongVector& at) {
  const LongVector s{body.x - at.x, body.y - at.y, body.z - at.z};
  const long double distance = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
  const long double factor = gm / (distance * distance * distance);
  return LongVector{s.x * factor, s.y * factor, s.z * factor};
}

/// The acceleration of the vessel relative to its reference, from global positions in long
/// double: the vessel's global acceleration, less the reference's if it moves.
LongVector ReferenceSum(const std::vector<Attractor>& attractors, const std::vector<VECTOR3>& places, int reference,
                        const VECTOR3& position) {
  const VECTOR3 origin = reference < 0 ? VECTOR3{0, 0, 0} : places[static_cast<std::size_t>(reference)];
  const LongVector vessel{static_cast<long double>(origin.x) + position.x,
                          static_cast<long double>(origin.y) + position.y,
                          static_cast<long double>(origin.z) + position.z};
  LongVector sum{0, 0, 0};
  for (std::size_t j = 0; j < attractors.size(); ++j) {
    const LongVector pull = PullOn(attractors[j].gm, places[j], vessel);
    sum = LongVector{sum.x + pull.x, sum.y + pull.y, sum.z + pull.z};
    if (reference >= 0 && static_cast<int>(j) != reference &&
        attractors[static_cast<std::size_t>(reference)].accelerates) {
      const LongVector onReference = PullOn(attractors[j].gm, places[j], LongVector{origin.x, origin.y, origin.z});
      sum = LongVector{sum.x - onReference.x, sum.y - onReference.y, sum.z - onReference.z};
    }
  }
  return sum;
}

struct FieldCase {
  const char* name;
  std::vector<Attractor> attractors;
  std::vector<VECTOR3> places;
  int reference;
  VECTOR3 position;
};

TEST(GravityField, AccelerationIsTheSumOfThePullsLessTheReferencesOwn) {
  const std::vector<VECTOR3> sunEarthMoon{{0, 0, 0}, {1.47e11, 2.6e10, -1.1e7}, {1.4738e11, 2.61e10, 2.0e7}};
  const std::vector<FieldCase> cases{
      {"global, three bodies",
       {{kSunGm, false}, {kEarthGm, true}, {kMoonGm, true}},
       sunEarthMoon,
       -1,
       VECTOR3{1.4701e11, 2.6e10, 3.0e6}},
      {"round Earth, which moves on its path",
       {{kSunGm, false}, {kEarthGm, true}, {kMoonGm, true}},
       sunEarthMoon,
       1,
       VECTOR3{4.2e7, -1.0e6, 3.0e5}},
      {"round Earth, given with numbers",
       {{kSunGm, false}, {kEarthGm, false}, {kMoonGm, true}},
       sunEarthMoon,
       1,
       VECTOR3{4.2e7, -1.0e6, 3.0e5}},
      {"round the Moon, near Earth",
       {{kSunGm, false}, {kEarthGm, true}, {kMoonGm, true}},
       sunEarthMoon,
       2,
       VECTOR3{-3.0e8, -1.0e8, 1.0e7}},
      {"round Earth alone", {{kEarthGm, true}}, {{1.5e11, 0, 0}}, 0, VECTOR3{7.0e6, 0, 0}},
  };
  for (const FieldCase& c : cases) {
    const StandingBodies paths(c.places);
    const GravityField field(c.attractors, paths);
    const VECTOR3 a = field.Acceleration(1234.5, c.reference, c.position);
    const LongVector expected = ReferenceSum(c.attractors, c.places, c.reference, c.position);
    const double scale =
        static_cast<double>(std::max({std::fabs(expected.x), std::fabs(expected.y), std::fabs(expected.z)}));
    EXPECT_NEAR(a.x, static_cast<double>(expected.x), FIELD_REL_TOL * scale) << c.name;
    EXPECT_NEAR(a.y, static_cast<double>(expected.y), FIELD_REL_TOL * scale) << c.name;
    EXPECT_NEAR(a.z, static_cast<double>(expected.z), FIELD_REL_TOL * scale) << c.name;
    EXPECT_EQ(paths.askedTime, 1234.5) << c.name;
  }
}

TEST(GravityField, AVesselNearItsFarReferenceKeepsTheRelativePrecision) {
  // A low orbit of Earth 1.5e11 m from the origin: the reference's own pull from the relative
  // position alone agrees with -GM x/|x|^3 to the last bits. Taken from the vessel's global
  // position, which rounds to 3e-5 m there, it would be off by about 4e-12 of itself.
  constexpr double OWN_PULL_REL_TOL = 4e-16;
  const StandingBodies paths({{1.5e11 + 0.3e-5, 2.0e10, 1.0e9}, {0, 0, 0}});
  const GravityField field({{kEarthGm, true}, {0.0, false}}, paths);
  const VECTOR3 x{6.9e6 + 1.23e-5, 3.1e5 - 2.2e-6, -4.4e4 + 7e-7};
  const VECTOR3 a = field.Acceleration(0.0, 0, x);
  const long double r = std::sqrt(static_cast<long double>(x.x) * x.x + static_cast<long double>(x.y) * x.y +
                                  static_cast<long double>(x.z) * x.z);
  const long double factor = -kEarthGm / (r * r * r);
  const double magnitude = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  EXPECT_NEAR(a.x, static_cast<double>(factor * x.x), OWN_PULL_REL_TOL * magnitude);
  EXPECT_NEAR(a.y, static_cast<double>(factor * x.y), OWN_PULL_REL_TOL * magnitude);
  EXPECT_NEAR(a.z, static_cast<double>(factor * x.z), OWN_PULL_REL_TOL * magnitude);
}

}  // namespace
