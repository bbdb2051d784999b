#include "geometry/vector_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// Every name of the header, whose tests these are.
using namespace geometry;  // NOLINT(google-build-using-namespace)

// Exact cases are built from components that are exactly representable, so they must match to
// the last bit; derived properties carry a few ulps of rounding from two square roots.
constexpr double EXACT_TOL = 0.0;
constexpr double ORTHO_TOL = 1e-15;

struct MatrixRows {
  VECTOR3 row1, row2, row3;
};

void ExpectVector(const VECTOR3& actual, const VECTOR3& expected, double tolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

VECTOR3 Row(const MATRIX3& m, int row) {
  switch (row) {
    case 0:
      return {m.m11, m.m12, m.m13};
    case 1:
      return {m.m21, m.m22, m.m23};
    default:
      return {m.m31, m.m32, m.m33};
  }
}

VECTOR3 Apply(const MATRIX3& m, const VECTOR3& v) { return {Dot(Row(m, 0), v), Dot(Row(m, 1), v), Dot(Row(m, 2), v)}; }

TEST(VectorMath, OperationsFollowTheirDefinitions) {
  const VECTOR3 a = MakeVector(1.5, -2.0, 4.0);
  const VECTOR3 b = MakeVector(0.5, 3.0, -1.0);
  ExpectVector(a - b, {1.0, -5.0, 5.0}, EXACT_TOL);
  ExpectVector(a + b, {2.0, 1.0, 3.0}, EXACT_TOL);
  ExpectVector(a * -2.0, {-3.0, 4.0, -8.0}, EXACT_TOL);
  EXPECT_EQ(Dot(a, b), -9.25);
  EXPECT_EQ(Dot(b, a), -9.25);
  ExpectVector(Cross(a, b), {-10.0, 3.5, 5.5}, EXACT_TOL);
  ExpectVector(Cross(b, a), {10.0, -3.5, -5.5}, EXACT_TOL);
  EXPECT_EQ(Length(MakeVector(2.0, 3.0, 6.0)), 7.0);

  // Quotient divides each component; multiplying by 1/3 would round 1/3 first and differ.
  const VECTOR3 q = MakeVector(1.0, 10.0, 7.0) / 3.0;
  EXPECT_EQ(q.x, 1.0 / 3.0);
  EXPECT_EQ(q.y, 10.0 / 3.0);
  EXPECT_EQ(q.z, 7.0 / 3.0);

  VECTOR3 c = a;
  VECTOR3& added = (c += b);
  EXPECT_EQ(&added, &c);
  ExpectVector(c, {2.0, 1.0, 3.0}, EXACT_TOL);
  VECTOR3& scaled = (c *= -2.0);
  EXPECT_EQ(&scaled, &c);
  ExpectVector(c, {-4.0, -2.0, -6.0}, EXACT_TOL);

  const MATRIX3 m = MakeMatrix(1, 2, 3, 4, 5, 6, 7, 8, 9);
  ExpectVector(Row(m, 0), {1, 2, 3}, EXACT_TOL);
  ExpectVector(Row(m, 2), {7, 8, 9}, EXACT_TOL);
  ExpectVector(Column(m, 0), {1, 4, 7}, EXACT_TOL);
  ExpectVector(Column(m, 1), {2, 5, 8}, EXACT_TOL);
  ExpectVector(Column(m, 2), {3, 6, 9}, EXACT_TOL);
}

// Column takes 0, 1 or 2: any other index is the caller's error, stopped where assertions are on.
TEST(VectorMathDeathTest, AColumnOutsideTheMatrixIsACallersError) {
#if defined(NDEBUG)
  GTEST_SKIP() << "assertions are off in this build";
#else
  const MATRIX3 m = MakeMatrix(1, 2, 3, 4, 5, 6, 7, 8, 9);
  EXPECT_DEATH(Column(m, 3), "column");
  EXPECT_DEATH(Column(m, -1), "column");
#endif
}

TEST(VectorMath, IsValidRotation) {
  constexpr double ROTATION_TOL = 1e-9;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double c = std::sqrt(0.5);
  const struct {
    const char* name;
    MATRIX3 matrix;
    bool valid;
  } cases[] = {
      {"identity", MakeMatrix(1, 0, 0, 0, 1, 0, 0, 0, 1), true},
      {"a quarter turn about z", MakeMatrix(0, -1, 0, 1, 0, 0, 0, 0, 1), true},
      {"an eighth turn about x", MakeMatrix(1, 0, 0, 0, c, -c, 0, c, c), true},
      {"off by the tolerance's tenth", MakeMatrix(1 + 1e-10, 0, 0, 0, 1, 0, 0, 0, 1), true},
      {"off by ten tolerances", MakeMatrix(1 + 1e-8, 0, 0, 0, 1, 0, 0, 0, 1), false},
      {"zero", MATRIX3{}, false},
      {"scaled", MakeMatrix(2, 0, 0, 0, 2, 0, 0, 0, 2), false},
      {"columns not at right angles", MakeMatrix(1, c, 0, 0, c, 0, 0, 0, 1), false},
      {"a NaN entry", MakeMatrix(1, 0, 0, 0, 1, 0, 0, 0, nan), false},
      {"an infinite entry", MakeMatrix(1, 0, 0, 0, HUGE_VAL, 0, 0, 0, 1), false},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(IsValidRotation(row.matrix, ROTATION_TOL), row.valid) << row.name;
  }
}

struct AimCase {
  const char* name;
  VECTOR3 self;
  VECTOR3 target;
  VECTOR3 direction;
  MatrixRows rotation;
};

// Positions far from the origin check that the difference, not the target, is what counts.
const AimCase kAimCases[] = {
    {"plus x", {0, 0, 0}, {5, 0, 0}, {1, 0, 0}, {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}},
    {"plus z is identity", {0, 0, 0}, {0, 0, 2}, {0, 0, 1}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
    {"plus y takes x reference", {0, 0, 0}, {0, 3, 0}, {0, 1, 0}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},
    {"minus y takes x reference", {0, 4, 0}, {0, 0, 0}, {0, -1, 0}, {{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}}},
    {"offset origin", {1e6, -2e6, 3e6}, {1e6, -2e6, 3e6 + 8}, {0, 0, 1}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
};

TEST(ComputeAimFrame, AxisCases) {
  for (const AimCase& c : kAimCases) {
    SCOPED_TRACE(c.name);
    const AimFrame frame = ComputeAimFrame(c.self, c.target);
    ASSERT_TRUE(frame.valid);
    ExpectVector(frame.direction, c.direction, EXACT_TOL);
    ExpectVector(Row(frame.rotation, 0), c.rotation.row1, EXACT_TOL);
    ExpectVector(Row(frame.rotation, 1), c.rotation.row2, EXACT_TOL);
    ExpectVector(Row(frame.rotation, 2), c.rotation.row3, EXACT_TOL);
  }
}

// A unit vector (dx, y, dz) whose computed length is exactly 1, so that normalising it inside
// ComputeAimFrame leaves dx and dz bit for bit as given. y is searched near sqrt(1 - dx² - dz²).
VECTOR3 ExactUnitVector(double dx, double dz, double ySign) {
  double y = ySign * std::sqrt(1.0 - dx * dx - dz * dz);
  for (int step = 0; step < 64; ++step) {
    const VECTOR3 v{dx, y, dz};
    if (Length(v) == 1.0) {
      return v;
    }
    y = std::nextafter(y, Length(v) < 1.0 ? ySign * 2.0 : 0.0);
  }
  ADD_FAILURE() << "no exact unit vector for " << dx << ", " << dz;
  return {dx, y, dz};
}

// The reference axis switches to +x only while both |d.x| and |d.z| of the normalised direction
// are at most 0.001; exactly 0.001 counts as small.
TEST(ComputeAimFrame, ReferenceAxisThreshold) {
  struct ThresholdCase {
    const char* name;
    double dx, dz, ySign;
    bool usesXReference;
  };
  const double above = std::nextafter(0.001, 1.0);
  const ThresholdCase cases[] = {
      {"exactly 0.001 in x and z", 0.001, 0.001, 1.0, true},
      {"exactly -0.001 in x and z, towards -y", -0.001, -0.001, -1.0, true},
      {"x just above", above, 0.0, 1.0, false},
      {"z just above", 0.0, -above, 1.0, false},
      {"both well below", 0.0005, 0.0009, -1.0, true},
      {"x exactly 0.001, z just above", 0.001, above, 1.0, false},
  };
  for (const ThresholdCase& c : cases) {
    SCOPED_TRACE(c.name);
    const VECTOR3 unit = ExactUnitVector(c.dx, c.dz, c.ySign);
    const AimFrame frame = ComputeAimFrame({0, 0, 0}, unit);
    ASSERT_TRUE(frame.valid);
    ASSERT_EQ(frame.direction.x, c.dx);
    ASSERT_EQ(frame.direction.z, c.dz);
    const VECTOR3 reference = c.usesXReference ? MakeVector(1, 0, 0) : MakeVector(0, 1, 0);
    VECTOR3 x = Cross(reference, frame.direction);
    x = x / Length(x);
    ExpectVector(Column(frame.rotation, 0), x, EXACT_TOL);
    ExpectVector(Column(frame.rotation, 1), Cross(frame.direction, x), EXACT_TOL);
    ExpectVector(Column(frame.rotation, 2), frame.direction, EXACT_TOL);
  }
}

// The 0.001 rule is about the unit direction: raw differences whose small components and whose
// normalised ones fall on different sides of it tell the two apart.
TEST(ComputeAimFrame, ThresholdAppliesToTheNormalisedDirection) {
  struct RawCase {
    const char* name;
    VECTOR3 difference;
    bool usesXReference;
  };
  const RawCase cases[] = {
      // Normalises to x and z of about 0.0099: below 0.01, above 0.001.
      {"(1, 100, 1): above on both counts", {1.0, 100.0, 1.0}, false},
      // A short difference along +x: raw x below 0.001, the unit direction's x is 1.
      {"(0.0005, 0, 0): raw below, unit above", {0.0005, 0.0, 0.0}, false},
      // A long one near +y: raw x and z of 0.5, the unit direction's about 0.0005.
      {"(0.5, 1000, 0.5): raw above, unit below", {0.5, 1000.0, 0.5}, true},
      {"(-0.0003, -2e-4, 0.0004): raw below, unit above", {-0.0003, -2e-4, 0.0004}, false},
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.name);
    const VECTOR3 self{3.0, -4.0, 8.0};
    const VECTOR3 target{self.x + c.difference.x, self.y + c.difference.y, self.z + c.difference.z};
    const AimFrame frame = ComputeAimFrame(self, target);
    ASSERT_TRUE(frame.valid);
    const VECTOR3 d = frame.direction;
    ASSERT_EQ(std::fabs(d.x) > 0.001 || std::fabs(d.z) > 0.001, !c.usesXReference) << "the case is what it says";
    const VECTOR3 reference = c.usesXReference ? MakeVector(1, 0, 0) : MakeVector(0, 1, 0);
    VECTOR3 x = Cross(reference, d);
    x = x / Length(x);
    ExpectVector(Column(frame.rotation, 0), x, EXACT_TOL);
    ExpectVector(Column(frame.rotation, 1), Cross(d, x), EXACT_TOL);
    ExpectVector(Column(frame.rotation, 2), d, EXACT_TOL);
  }
}

TEST(ComputeAimFrame, RandomFramesAreOrthonormalAndCarryZOntoDirection) {
  std::mt19937_64 random(20101230);
  std::uniform_real_distribution<double> coordinate(-1e12, 1e12);
  std::uniform_int_distribution<int> nearAxis(0, 9);
  for (int i = 0; i < 20000; ++i) {
    const VECTOR3 self{coordinate(random), coordinate(random), coordinate(random)};
    VECTOR3 offset{coordinate(random), coordinate(random), coordinate(random)};
    if (nearAxis(random) == 0) {  // one in ten within the near-y band, either side of it
      offset.x *= 1e-15;
      offset.z *= 1e-15;
    }
    const VECTOR3 target{self.x + offset.x, self.y + offset.y, self.z + offset.z};
    const AimFrame frame = ComputeAimFrame(self, target);
    ASSERT_TRUE(frame.valid);
    const MATRIX3& r = frame.rotation;
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) {
        ASSERT_NEAR(Dot(Column(r, a), Column(r, b)), a == b ? 1.0 : 0.0, ORTHO_TOL) << "seed 20101230, i " << i;
      }
    }
    // Right-handed: x cross y is the direction.
    const VECTOR3 z = Cross(Column(r, 0), Column(r, 1));
    ASSERT_NEAR(Dot(z, frame.direction), 1.0, ORTHO_TOL);
    const VECTOR3 carried = Apply(r, {0, 0, 1});
    ASSERT_EQ(carried.x, frame.direction.x);
    ASSERT_EQ(carried.y, frame.direction.y);
    ASSERT_EQ(carried.z, frame.direction.z);
    // d points from self to target.
    ASSERT_GT(Dot(frame.direction, target - self), 0.0);
  }
}

TEST(ComputeAimFrame, NoFrameWithoutADirection) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double max = std::numeric_limits<double>::max();
  struct DegenerateCase {
    const char* name;
    VECTOR3 self;
    VECTOR3 target;
  };
  const DegenerateCase cases[] = {
      {"same place", {7, -3, 2}, {7, -3, 2}},
      {"difference overflows", {-max, 0, 0}, {max, 0, 0}},
      {"length overflows", {0, 0, 0}, {1e200, 1e200, 0}},
      {"infinite target", {0, 0, 0}, {inf, 0, 0}},
      {"NaN target", {0, 0, 0}, {nan, 1, 1}},
      {"NaN self", {0, nan, 0}, {1, 1, 1}},
      {"squares underflow", {0, 0, 0}, {1e-170, 1e-170, 1e-170}},
      {"denormal distance", {0, 0, 0}, {0, 0, 5e-324}},
  };
  for (const DegenerateCase& c : cases) {
    SCOPED_TRACE(c.name);
    const AimFrame frame = ComputeAimFrame(c.self, c.target);
    EXPECT_FALSE(frame.valid);
    EXPECT_EQ(frame.direction.x, 0.0);
    EXPECT_EQ(frame.rotation.m33, 0.0);
  }
  // The shortest distance that still normalises exactly.
  EXPECT_TRUE(ComputeAimFrame({0, 0, 0}, {0, 0, kMinimumAimDistance}).valid);
  EXPECT_FALSE(ComputeAimFrame({0, 0, 0}, {0, 0, std::nextafter(kMinimumAimDistance, 0.0)}).valid);
}

}  // namespace
