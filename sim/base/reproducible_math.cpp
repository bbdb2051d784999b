#include "sim/base/reproducible_math.h"

#include <cmath>
#include <cstdint>
#include <limits>

// The polynomial coefficients are the well-known minimax fits from Sun's freely distributed
// fdlibm; the arithmetic around them is written out so that no library function's own
// rounding enters. std::fabs, std::round, std::fmod, std::sqrt and std::copysign are exact or
// correctly rounded by IEEE 754 on every platform, so they may be used.
namespace reproducible {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// pi/2 split into three parts of 33 significant bits each, plus the remainder after the
// second: n * part is exact for |n| < 2^20, so the reduction loses nothing to rounding there.
constexpr double kHalfPiPart1 = 1.57079632673412561417e+00;
constexpr double kHalfPiPart2 = 6.07710050630396597660e-11;
constexpr double kHalfPiPart2Tail = 2.02226624879595063154e-21;
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kQuarterPi = 7.85398163397448278999e-01;
// Larger angles first lose whole turns of the double nearest 2 pi (std::fmod is exact).
constexpr double kReductionLimit = 1.6e6;
constexpr double kTwoPi = 6.28318530717958647693e+00;

constexpr double kPiHigh = 3.14159265358979311600e+00;      // the double nearest pi
constexpr double kPiLow = 1.22464679914735317723e-16;       // pi - kPiHigh
constexpr double kHalfPiHigh = 1.57079632679489655800e+00;  // the double nearest pi/2
constexpr double kHalfPiLow = 6.12323399573676603587e-17;   // pi/2 - kHalfPiHigh

/// An angle x = n pi/2 + (high + low), with |high + low| at most a little over pi/4.
struct ReducedAngle {
  std::int64_t quadrant;  ///< n modulo 4, in 0..3
  double high;
  double low;
};

ReducedAngle Reduce(double x) {
  if (std::fabs(x) <= kQuarterPi) {
    return ReducedAngle{0, x, 0.0};
  }
  if (std::fabs(x) > kReductionLimit) {
    x = std::fmod(x, kTwoPi);
  }
  const double n = std::round(x * kTwoOverPi);
  const double afterFirst = x - n * kHalfPiPart1;  // exact: n * part1 is, and is close to x
  const double second = n * kHalfPiPart2;          // exact
  double high = afterFirst - second;
  // The rounding error of that subtraction, exactly, as |afterFirst| >= |second| (Fast2Sum).
  double low = (afterFirst - high) - second;
  low -= n * kHalfPiPart2Tail;
  const double sum = high + low;
  low = (high - sum) + low;
  high = sum;
  const std::int64_t quadrant = static_cast<std::int64_t>(std::fmod(n, 4.0) + 4.0) % 4;
  return ReducedAngle{quadrant, high, low};
}

/// sin(x + y) for |x + y| <= about pi/4, y a small correction to x.
double SinKernel(double x, double y) {
  constexpr double S1 = -1.66666666666666324348e-01;
  constexpr double S2 = 8.33333333332248946124e-03;
  constexpr double S3 = -1.98412698298579493134e-04;
  constexpr double S4 = 2.75573137070700676789e-06;
  constexpr double S5 = -2.50507602534068634195e-08;
  constexpr double S6 = 1.58969099521155010221e-10;
  const double z = x * x;
  const double v = z * x;
  const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
  return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

/// cos(x + y) for |x + y| <= about pi/4, y a small correction to x.
double CosKernel(double x, double y) {
  constexpr double C1 = 4.16666666666666019037e-02;
  constexpr double C2 = -1.38888888888741095749e-03;
  constexpr double C3 = 2.48015872894767294178e-05;
  constexpr double C4 = -2.75573143513906633035e-07;
  constexpr double C5 = 2.08757232129817482790e-09;
  constexpr double C6 = -1.13596475577881948265e-11;
  const double z = x * x;
  const double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
  const double halfZ = 0.5 * z;
  const double w = 1.0 - halfZ;
  return w + (((1.0 - w) - halfZ) + (z * r - x * y));
}

/// atan(x) for finite x >= 0.
double AtanOfNonNegative(double x) {
  constexpr double kAtanHigh[] = {4.63647609000806093515e-01, 7.85398163397448278999e-01, 9.82793723247329054082e-01,
                                  1.57079632679489655800e+00};
  constexpr double kAtanLow[] = {2.26987774529616870924e-17, 3.06161699786838301793e-17, 1.39033110312309984516e-17,
                                 6.12323399573676603587e-17};
  constexpr double kAtanSeries[] = {
      3.33333333333329318027e-01, -1.99999999998764832476e-01, 1.42857142725034663711e-01, -1.11111104054623557880e-01,
      9.09088713343650656196e-02, -7.69187620504482999495e-02, 6.66107313738753120669e-02, -5.83357013379057348645e-02,
      4.97687799461593236017e-02, -3.65315727442169155270e-02, 1.62858201153657823623e-02};
  if (x >= 7.378697629483821e19) {  // 2^66: atan is pi/2 to the last bit
    return kAtanHigh[3] + kAtanLow[3];
  }
  // Around one of four points whose arctangent is known to twice double precision, the rest
  // of the angle is small enough for one polynomial.
  int around = -1;
  if (x < 0.4375) {
    if (x < 3.725290298461914e-09) {  // 2^-28: atan x is x to the last bit
      return x;
    }
  } else if (x < 0.6875) {
    around = 0;
    x = (2.0 * x - 1.0) / (2.0 + x);
  } else if (x < 1.1875) {
    around = 1;
    x = (x - 1.0) / (x + 1.0);
  } else if (x < 2.4375) {
    around = 2;
    x = (x - 1.5) / (1.0 + 1.5 * x);
  } else {
    around = 3;
    x = -1.0 / x;
  }
  const double z = x * x;
  const double w = z * z;
  const double odd =
      z *
      (kAtanSeries[0] +
       w * (kAtanSeries[2] + w * (kAtanSeries[4] + w * (kAtanSeries[6] + w * (kAtanSeries[8] + w * kAtanSeries[10])))));
  const double even =
      w * (kAtanSeries[1] + w * (kAtanSeries[3] + w * (kAtanSeries[5] + w * (kAtanSeries[7] + w * kAtanSeries[9]))));
  if (around < 0) {
    return x - x * (odd + even);
  }
  return kAtanHigh[around] - ((x * (odd + even) - kAtanLow[around]) - x);
}

// The sine of quadrant * pi/2 + (high + low): each quarter turn swaps sine and cosine kernels
// or their signs.
double SineInQuadrant(std::int64_t quadrant, double high, double low) {
  switch (quadrant % 4) {
    case 0:
      return SinKernel(high, low);
    case 1:
      return CosKernel(high, low);
    case 2:
      return -SinKernel(high, low);
    default:
      return -CosKernel(high, low);
  }
}

}  // namespace

double Sin(double x) {
  if (!std::isfinite(x)) {
    return kNaN;
  }
  const ReducedAngle a = Reduce(x);
  return SineInQuadrant(a.quadrant, a.high, a.low);
}

// cos(x) = sin(x + pi/2): one quadrant further on.
double Cos(double x) {
  if (!std::isfinite(x)) {
    return kNaN;
  }
  const ReducedAngle a = Reduce(x);
  return SineInQuadrant(a.quadrant + 1, a.high, a.low);
}

double Atan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) {
    return kNaN;
  }
  const double ay = std::fabs(y);
  const double ax = std::fabs(x);
  double angle = 0.0;  // in [0, pi], for the point (ax, ay) mirrored back below
  if (ay == 0.0) {
    angle = std::signbit(x) ? kPiHigh : 0.0;
  } else if (std::isinf(ax) && std::isinf(ay)) {
    angle = std::signbit(x) ? 3.0 * kQuarterPi : kQuarterPi;
  } else {
    // The smaller over the larger keeps the quotient at most 1, where atan is most accurate.
    const double first =
        ax >= ay ? AtanOfNonNegative(ay / ax) : (kHalfPiHigh - AtanOfNonNegative(ax / ay)) + kHalfPiLow;
    angle = std::signbit(x) ? (kPiHigh - first) + kPiLow : first;
  }
  return std::copysign(angle, y);
}

double Asin(double x) {
  if (!(std::fabs(x) <= 1.0)) {
    return kNaN;
  }
  // (1 - x)(1 + x) rather than 1 - x * x: near |x| = 1 the first factor is exact.
  return Atan2(x, std::sqrt((1.0 - x) * (1.0 + x)));
}

}  // namespace reproducible
