#include "sim/base/reproducible_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// Error bounds in units in the last place of the result, against the platform's long double
// library as reference (64-bit significands here, so its own error is far below these).
constexpr double SIN_COS_ULP_TOL = 1.0;
constexpr double ATAN2_ULP_TOL = 2.0;
constexpr double ASIN_ULP_TOL = 3.0;

double UlpsApart(double actual, long double reference) {
  const double nearest = static_cast<double>(reference);
  const double ulp = std::nextafter(std::fabs(nearest), std::numeric_limits<double>::infinity()) - std::fabs(nearest);
  return static_cast<double>(std::fabs(static_cast<long double>(actual) - reference) / ulp);
}

TEST(ReproducibleMath, AgreesWithTheReferenceOverASweep) {
  const unsigned seed = 20261222;
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> angle(-10.0, 10.0);
  std::uniform_real_distribution<double> wideAngle(-1.5e6, 1.5e6);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_real_distribution<double> coordinate(-1e3, 1e3);
  for (int i = 0; i < 200000; ++i) {
    const double x = (i % 4 == 0) ? wideAngle(random) : angle(random);
    ASSERT_LE(UlpsApart(reproducible::Sin(x), std::sin(static_cast<long double>(x))), SIN_COS_ULP_TOL)
        << "Sin(" << x << "), seed " << seed;
    ASSERT_LE(UlpsApart(reproducible::Cos(x), std::cos(static_cast<long double>(x))), SIN_COS_ULP_TOL)
        << "Cos(" << x << "), seed " << seed;
    const double s = unit(random);
    ASSERT_LE(UlpsApart(reproducible::Asin(s), std::asin(static_cast<long double>(s))), ASIN_ULP_TOL)
        << "Asin(" << s << "), seed " << seed;
    const double px = coordinate(random);
    const double py = coordinate(random);
    ASSERT_LE(
        UlpsApart(reproducible::Atan2(py, px), std::atan2(static_cast<long double>(py), static_cast<long double>(px))),
        ATAN2_ULP_TOL)
        << "Atan2(" << py << ", " << px << "), seed " << seed;
  }
}

TEST(ReproducibleMath, SpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::signbit(reproducible::Sin(-0.0)));
  EXPECT_EQ(reproducible::Sin(0.0), 0.0);
  EXPECT_EQ(reproducible::Cos(0.0), 1.0);
  EXPECT_TRUE(std::isnan(reproducible::Sin(inf)));
  EXPECT_TRUE(std::isnan(reproducible::Cos(-inf)));
  EXPECT_TRUE(std::isnan(reproducible::Sin(nan)));
  EXPECT_TRUE(std::isnan(reproducible::Asin(1.5)));
  EXPECT_EQ(reproducible::Asin(1.0), std::asin(1.0));
  EXPECT_EQ(reproducible::Asin(-1.0), std::asin(-1.0));

  // Atan2 on the axes and signed zeros, as std::atan2 defines them. The long double one: in a
  // program that links the sky, the double one is this Atan2 itself (sim/sky/erfa.cmake).
  const double axes[][2] = {{0.0, 1.0},  {-0.0, 1.0}, {0.0, -1.0}, {-0.0, -1.0}, {1.0, 0.0},
                            {-1.0, 0.0}, {0.0, 0.0},  {-0.0, 0.0}, {0.0, -0.0},  {-0.0, -0.0}};
  for (const auto& yx : axes) {
    SCOPED_TRACE(testing::Message() << "Atan2(" << yx[0] << ", " << yx[1] << ")");
    const auto expected =
        static_cast<double>(std::atan2(static_cast<long double>(yx[0]), static_cast<long double>(yx[1])));
    const double actual = reproducible::Atan2(yx[0], yx[1]);
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(std::signbit(actual), std::signbit(expected));
  }
}

}  // namespace
