#include "sim/sky/falling_vessel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/base/reproducible_math.h"
#include "tests/sky/kepler_orbit.h"
#include "tests/sky/standing_bodies.h"

namespace {

// The accuracy of an orbit flown through AdvanceTo against Kepler's solution over 1,000 orbits,
// held at every check along the way (every 100 host steps) and at the end: the largest distance
// from Kepler's place, and the largest relative change of the orbital energy. About 1.5 to 2
// times what the integrator gives (79 m and 2.4e-9; 1.0 km and 3.7e-9).
constexpr double CIRCULAR_POSITION_TOL = 150.0;    // m, a circular orbit of radius 7,000 km
constexpr double CIRCULAR_ENERGY_TOL = 5e-9;       // relative
constexpr double ECCENTRIC_POSITION_TOL = 2000.0;  // m, e = 0.7, periapsis 7,500 km, apoapsis 42,500 km
constexpr double ECCENTRIC_ENERGY_TOL = 6e-9;      // relative
// A low circular orbit round a body that falls round an unlisted one, over 100 orbits: the
// largest distance from Kepler's place (0.79 m).
constexpr double UNLISTED_FALL_POSITION_TOL = 2.0;  // m
// A vessel round a moving body, flown relative to the body and flown in global coordinates from
// the same start, over 10 of its orbits: the largest distance between the two (4 and 8 mm; the
// global one, 3.8e8 m from the origin, has the larger error by far).
constexpr double FRAMES_AGREE_TOL = 0.05;  // m

constexpr double kEarthGm = 3.986004418e14;
constexpr double kMoonGm = 4.9028e12;
constexpr double kMarsGm = 4.282837e13;
constexpr double kPi = 3.14159265358979323846;

/// A body on a circle round a centre in the plane of x and y, or on a straight line.
struct BodyPath {
  VECTOR3 centre;
  double radius;        // m; 0 for a straight line from centre at `velocity`
  double angularSpeed;  // rad/s
  double phase;         // rad at time 0
  VECTOR3 velocity;     // of a straight line
  VECTOR3 At(double time) const {
    if (radius == 0.0) {
      return VECTOR3{centre.x + velocity.x * time, centre.y + velocity.y * time, centre.z + velocity.z * time};
    }
    const double angle = phase + angularSpeed * time;
    return VECTOR3{centre.x + radius * reproducible::Cos(angle), centre.y + radius * reproducible::Sin(angle),
                   centre.z};
  }
  VECTOR3 VelocityAt(double time) const {
    if (radius == 0.0) {
      return velocity;
    }
    const double angle = phase + angularSpeed * time;
    return VECTOR3{-radius * angularSpeed * reproducible::Sin(angle), radius * angularSpeed * reproducible::Cos(angle),
                   0.0};
  }
};

class MovingBodies : public AttractorPaths {
 public:
  explicit MovingBodies(std::vector<BodyPath> paths) : paths_(std::move(paths)) {}
  void PositionsAt(double time, VECTOR3* out) const override {
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      out[i] = paths_[i].At(time);
    }
  }
  const BodyPath& Path(std::size_t i) const { return paths_[i]; }

 private:
  std::vector<BodyPath> paths_;
};

double Distance(const VECTOR3& a, const VECTOR3& b) {
  const double x = a.x - b.x;
  const double y = a.y - b.y;
  const double z = a.z - b.z;
  return std::sqrt(x * x + y * y + z * z);
}

std::uint64_t Bits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

bool SameBits(const VECTOR3& a, const VECTOR3& b) {
  return Bits(a.x) == Bits(b.x) && Bits(a.y) == Bits(b.y) && Bits(a.z) == Bits(b.z);
}

struct KeplerCase {
  const char* name;
  KeplerOrbit orbit;
  double hostStep;  // s
  double positionTol;
  double energyTol;
};

struct Deviation {
  double position = 0.0;  // m, the largest
  double energy = 0.0;    // relative, the largest
};

/// Flies `orbits` orbits round a body standing at `centre` (the vessel's reference), from
/// periapsis, on a grid of host steps, against Kepler's solution every 100 steps and at the end.
Deviation FlyAgainstKepler(const KeplerCase& c, double orbits, const VECTOR3& centre) {
  const StandingBodies paths({centre});
  const GravityField field({{c.orbit.gm, true}}, paths);
  const KeplerOrbit::Place start = c.orbit.At(0.0);
  FallingVessel vessel;
  vessel.Start(0.0, start.position, start.velocity, 0);
  const auto steps = static_cast<long>(orbits * c.orbit.Period() / c.hostStep);
  Deviation worst;
  VECTOR3 position{};
  VECTOR3 velocity{};
  for (long i = 1; i <= steps; ++i) {
    const double time = static_cast<double>(i) * c.hostStep;
    const Status advanced = vessel.AdvanceTo(time, field, position, velocity);
    if (!advanced) {
      ADD_FAILURE() << c.name << ": " << advanced.error();
      return worst;
    }
    if (i % 100 == 0 || i == steps) {
      const KeplerOrbit::Place expected = c.orbit.At(time);
      worst.position = std::max(worst.position, Distance(position, expected.position));
      worst.energy =
          std::max(worst.energy, std::fabs(OrbitalEnergy(c.orbit.gm, position, velocity) / c.orbit.Energy() - 1.0));
    }
  }
  return worst;
}

const KeplerCase kCircular{"circular, 7,000 km", KeplerOrbit{kEarthGm, 7.0e6, 0.0}, 1.0, CIRCULAR_POSITION_TOL,
                           CIRCULAR_ENERGY_TOL};
const KeplerCase kEccentric{"e = 0.7, a = 25,000 km", KeplerOrbit{kEarthGm, 2.5e7, 0.7}, 10.0, ECCENTRIC_POSITION_TOL,
                            ECCENTRIC_ENERGY_TOL};

TEST(FallingVessel, FollowsKeplersOrbitOverAThousandOrbits) {
  // Round a body 1.5e11 m from the origin, as Earth is: the state relative to it keeps its
  // precision.
  for (const KeplerCase& c : {kCircular, kEccentric}) {
    const Deviation worst = FlyAgainstKepler(c, 1000.0, VECTOR3{1.5e11, -2.0e10, 1.0e9});
    EXPECT_LE(worst.position, c.positionTol) << c.name;
    EXPECT_LE(worst.energy, c.energyTol) << c.name;
    std::printf("%s: over 1,000 orbits at most %.3g m from Kepler's place, energy within %.3g\n", c.name,
                worst.position, worst.energy);
  }
}

TEST(FallingVessel, TheHostStepSamplesThePathWithoutChangingIt) {
  // The integration steps do not depend on the grid: at the times two grids share, the states
  // are the same bits, whether a host step is a part of an integration step or spans several.
  const StandingBodies paths({VECTOR3{0, 0, 0}});
  const GravityField field({{kEarthGm, true}}, paths);
  const KeplerOrbit::Place start = kEccentric.orbit.At(0.0);
  const int grids[] = {1, 7, 1000};  // s
  const auto end = static_cast<int>(3.0 * kEccentric.orbit.Period());
  std::vector<std::vector<VECTOR3>> sampled(std::size(grids));
  for (std::size_t g = 0; g < std::size(grids); ++g) {
    FallingVessel vessel;
    vessel.Start(0.0, start.position, start.velocity, 0);
    VECTOR3 position{};
    VECTOR3 velocity{};
    for (int time = grids[g]; time <= end; time += grids[g]) {
      ASSERT_TRUE(vessel.AdvanceTo(time, field, position, velocity));
      if (time % 7000 == 0) {
        sampled[g].push_back(position);
        sampled[g].push_back(velocity);
      }
    }
  }
  ASSERT_EQ(sampled[0].size(), sampled[1].size());
  ASSERT_FALSE(sampled[0].empty());
  for (std::size_t g = 1; g < std::size(grids); ++g) {
    ASSERT_EQ(sampled[g].size(), sampled[0].size());
    for (std::size_t i = 0; i < sampled[0].size(); ++i) {
      EXPECT_TRUE(SameBits(sampled[g][i], sampled[0][i])) << "grid " << grids[g] << " s, sample " << i;
    }
  }
}

TEST(FallingVessel, AStartAgainForgetsEverythingBefore) {
  const StandingBodies paths({VECTOR3{0, 0, 0}});
  const GravityField field({{kEarthGm, true}}, paths);
  const KeplerOrbit::Place first = kCircular.orbit.At(0.0);
  const KeplerOrbit::Place second = kEccentric.orbit.At(500.0);
  FallingVessel restarted;
  restarted.Start(0.0, first.position, first.velocity, 0);
  VECTOR3 position{};
  VECTOR3 velocity{};
  for (int i = 1; i <= 2345; ++i) {
    ASSERT_TRUE(restarted.AdvanceTo(i, field, position, velocity));
  }
  // The state set again mid-step, as a module's or a scenario's would be.
  restarted.Start(2345.0, second.position, second.velocity, 0);
  FallingVessel fresh;
  fresh.Start(2345.0, second.position, second.velocity, 0);
  VECTOR3 freshPosition{};
  VECTOR3 freshVelocity{};
  ASSERT_TRUE(restarted.AdvanceTo(2345.0, field, position, velocity));
  EXPECT_TRUE(SameBits(position, second.position));
  EXPECT_TRUE(SameBits(velocity, second.velocity));
  for (int i = 2346; i <= 20000; ++i) {
    ASSERT_TRUE(restarted.AdvanceTo(i, field, position, velocity));
    ASSERT_TRUE(fresh.AdvanceTo(i, field, freshPosition, freshVelocity));
    ASSERT_TRUE(SameBits(position, freshPosition) && SameBits(velocity, freshVelocity)) << "at " << i << " s";
  }
}

TEST(FallingVessel, TwoRunsGiveTheSameBits) {
  VECTOR3 ends[2][2]{};
  for (auto& end : ends) {
    const StandingBodies paths({VECTOR3{1.5e11, 0, 0}, VECTOR3{2.2e11, 1.0e10, 0}});
    const GravityField field({{kEarthGm, true}, {kMarsGm, true}}, paths);
    const KeplerOrbit::Place start = kEccentric.orbit.At(0.0);
    FallingVessel vessel;
    vessel.Start(0.0, start.position, start.velocity, 0);
    for (int i = 1; i <= 100000; ++i) {
      ASSERT_TRUE(vessel.AdvanceTo(i * 3.0, field, end[0], end[1]));
    }
  }
  EXPECT_TRUE(SameBits(ends[0][0], ends[1][0]));
  EXPECT_TRUE(SameBits(ends[0][1], ends[1][1]));
}

TEST(FallingVessel, StaysInOrbitRoundABodyThatFallsRoundAnUnlistedOne) {
  // Earth and Mars listed, the Sun not: Earth's path curves round the Sun (a year's circle), and
  // a low orbit of Earth stays Kepler's orbit round it, as Earth's fall is no pull of a listed
  // body. Mars' tide on the orbit is below a millimetre here.
  const double year = 365.25 * 86400.0;
  const MovingBodies paths({BodyPath{{0, 0, 0}, 1.496e11, 2.0 * kPi / year, 0.3, {}},
                            BodyPath{{0, 0, 0}, 2.279e11, 2.0 * kPi / (1.881 * year), 2.0, {}}});
  const GravityField field({{kEarthGm, true}, {kMarsGm, true}}, paths);
  const KeplerOrbit& orbit = kCircular.orbit;
  const KeplerOrbit::Place start = orbit.At(0.0);
  FallingVessel vessel;
  vessel.Start(0.0, start.position, start.velocity, 0);
  VECTOR3 position{};
  VECTOR3 velocity{};
  double worst = 0.0;
  for (int i = 1; i <= static_cast<int>(100.0 * orbit.Period()); ++i) {
    ASSERT_TRUE(vessel.AdvanceTo(i, field, position, velocity));
    if (i % 100 == 0) {
      worst = std::max(worst, Distance(position, orbit.At(i).position));
    }
  }
  EXPECT_LE(worst, UNLISTED_FALL_POSITION_TOL);
  std::printf("round Earth falling round an unlisted Sun: over 100 orbits at most %.3g m from Kepler's place\n", worst);
}

/// A vessel in orbit round the Moon, which moves along `moonPath` while Earth stands at the
/// origin, flown once relative to the Moon and once in global coordinates from the same start:
/// the largest distance between the two over 10 of its orbits.
double FramesApart(const BodyPath& moonPath, bool moonAccelerates) {
  const MovingBodies paths({BodyPath{{0, 0, 0}, 0.0, 0.0, 0.0, {0, 0, 0}}, moonPath});
  const GravityField field({{kEarthGm, false}, {kMoonGm, moonAccelerates}}, paths);
  const KeplerOrbit orbit{kMoonGm, 2.0e6, 0.0};
  const KeplerOrbit::Place start = orbit.At(0.0);
  const VECTOR3 moon = moonPath.At(0.0);
  const VECTOR3 moonVelocity = moonPath.VelocityAt(0.0);
  FallingVessel relative;
  relative.Start(0.0, start.position, start.velocity, 1);
  FallingVessel global;
  global.Start(
      0.0, VECTOR3{moon.x + start.position.x, moon.y + start.position.y, moon.z + start.position.z},
      VECTOR3{moonVelocity.x + start.velocity.x, moonVelocity.y + start.velocity.y, moonVelocity.z + start.velocity.z},
      -1);
  double worst = 0.0;
  VECTOR3 position{};
  VECTOR3 velocity{};
  VECTOR3 globalPosition{};
  VECTOR3 globalVelocity{};
  for (int i = 1; i <= static_cast<int>(10.0 * orbit.Period()); ++i) {
    if (!relative.AdvanceTo(i, field, position, velocity) ||
        !global.AdvanceTo(i, field, globalPosition, globalVelocity)) {
      ADD_FAILURE() << "a step failed at " << i << " s";
      return HUGE_VAL;
    }
    if (i % 100 == 0) {
      const VECTOR3 moonNow = moonPath.At(i);
      worst = std::max(worst, Distance(VECTOR3{moonNow.x + position.x, moonNow.y + position.y, moonNow.z + position.z},
                                       globalPosition));
    }
  }
  return worst;
}

TEST(FallingVessel, AMovingReferenceIsFeltAsTheHostMovesIt) {
  const double moonDistance = 3.844e8;
  // On its circle round Earth, the path Earth's pull gives it: the Moon accelerates, and the
  // vessel relative to it feels only Earth's tide.
  const BodyPath circling{
      {0, 0, 0}, moonDistance, std::sqrt(kEarthGm / (moonDistance * moonDistance * moonDistance)), 0.0, {}};
  const double onItsPath = FramesApart(circling, true);
  EXPECT_LE(onItsPath, FRAMES_AGREE_TOL) << "round a Moon on its path";
  // At constant velocity, as a body given with numbers: the vessel relative to it feels Earth's
  // whole pull (the Moon none), and drifts towards Earth relative to the Moon.
  const BodyPath straight{{moonDistance, 0, 0}, 0.0, 0.0, 0.0, {0, 1022.0, 0}};
  const double atConstantVelocity = FramesApart(straight, false);
  EXPECT_LE(atConstantVelocity, FRAMES_AGREE_TOL) << "round a Moon at constant velocity";
  std::printf(
      "relative to the Moon and global, at most %.3g m apart (Moon on its path), %.3g m (at constant velocity)\n",
      onItsPath, atConstantVelocity);
}

TEST(FallingVessel, RefusesWhatItCannotFly) {
  struct Refusal {
    const char* name;
    int reference;
    double time;
    const char* problem;
  };
  const Refusal refusals[] = {
      {"a time earlier than the last", 0, 99.0, "the time under gravity runs backwards"},
      {"a reference beyond the attractors", 1, 101.0, "the reference body is not one of the attractors"},
      {"a reference below -1", -2, 101.0, "the reference body is not one of the attractors"},
  };
  const StandingBodies paths({VECTOR3{0, 0, 0}});
  const GravityField field({{kEarthGm, true}}, paths);
  for (const Refusal& r : refusals) {
    FallingVessel vessel;
    vessel.Start(100.0, VECTOR3{7.0e6, 0, 0}, VECTOR3{0, 7.5e3, 0}, r.reference);
    VECTOR3 position{1, 2, 3};
    VECTOR3 velocity{4, 5, 6};
    const Status advanced = vessel.AdvanceTo(r.time, field, position, velocity);
    ASSERT_FALSE(advanced) << r.name;
    EXPECT_EQ(advanced.error(), r.problem) << r.name;
    EXPECT_TRUE(SameBits(position, VECTOR3{1, 2, 3})) << r.name;
    EXPECT_TRUE(SameBits(velocity, VECTOR3{4, 5, 6})) << r.name;
  }
}

TEST(FallingVessel, AFallIntoABodysCentreFailsInsteadOfHanging) {
  // Straight down from rest: the field grows without bound on the way to the centre.
  const StandingBodies paths({VECTOR3{0, 0, 0}});
  const GravityField field({{kEarthGm, true}}, paths);
  FallingVessel vessel;
  vessel.Start(0.0, VECTOR3{7.0e6, 0, 0}, VECTOR3{0, 0, 0}, 0);
  VECTOR3 position{};
  VECTOR3 velocity{};
  Status advanced = Ok();
  int i = 1;
  for (; i <= 10000 && advanced; ++i) {
    advanced = vessel.AdvanceTo(i, field, position, velocity);
  }
  ASSERT_FALSE(advanced) << "still falling at " << i << " s: " << position.x << " m";
  EXPECT_NE(advanced.error().find("too near a body's centre (a fall into it)"), std::string::npos) << advanced.error();
  // The free-fall time from 7,000 km is 1,040 s.
  EXPECT_GT(i, 1000);
  EXPECT_LT(i, 1100);
}

}  // namespace
