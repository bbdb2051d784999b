#include "sim/sky/orbital_elements.h"

#include <cmath>
#include <limits>
#include <string>

#include "geometry/vector_math.h"
#include "sim/base/number_format.h"
#include "sim/base/reproducible_math.h"

using geometry::IsFinite;
using geometry::operator+;
using geometry::operator*;

namespace {

// Where Newton's method stops: the residual of Kepler's equation, relative to M, that the
// rounding of its terms alone leaves. They are each rounded to half a unit of 2^-53, and E
// itself, the double nearest the root, leaves up to 1.5 units more; 16 units are beyond what
// rounding can leave and within 16 times the uncertainty of E that M's own rounding makes.
// Below the smallest normal double rounding is absolute, so M counts as at least that there.
constexpr double kKeplerResidual = 16 * std::numeric_limits<double>::epsilon() / 2;
constexpr double kSmallestNormal = std::numeric_limits<double>::min();

constexpr double kPi = 3.14159265358979323846;

// E - sin E for 0 <= E <= pi, without the loss of their difference for a small E: its series
// up to E^19 / 19!, whose next term is below 2^-53 of the sum for E <= 1.
double EMinusSinE(double anomaly) {
  if (anomaly > 1) {
    return anomaly - reproducible::Sin(anomaly);
  }
  const double e2 = anomaly * anomaly;
  double sum = 1;
  for (const double divisor : {342.0, 272.0, 210.0, 156.0, 110.0, 72.0, 42.0, 20.0}) {
    sum = 1 - e2 / divisor * sum;
  }
  return anomaly * e2 / 6 * sum;
}

// 1 - cos E, without the loss of their difference for a small E.
double OneMinusCosE(double anomaly) {
  const double halfSine = reproducible::Sin(anomaly / 2);
  return 2 * halfSine * halfSine;
}

// "not -5", or "not a finite number".
std::string NotValue(double value) {
  if (!std::isfinite(value)) {
    return "not a finite number";
  }
  std::string text = "not ";
  AppendNumber(text, value);
  return text;
}

// From the right-handed ecliptic frame (X, Y, Z) to the host's axes (X, Z, Y).
VECTOR3 HostAxes(double x, double y, double z) { return VECTOR3{x, z, y}; }

}  // namespace

Result<double> EccentricAnomaly(double meanAnomaly, double eccentricity) {
  // M in [-pi, pi]; E is odd in M, so the root is sought for |M|.
  const double m = reproducible::Atan2(reproducible::Sin(meanAnomaly), reproducible::Cos(meanAnomaly));
  const double mean = std::fabs(m);
  const double oneMinusE = 1 - eccentricity;
  // f(E) = E - e sin E - M rises and is convex on [0, pi], and each of these is at or above its
  // root (f is not negative there): so Newton's method from the least of them falls to the root
  // without overshooting it. The residual is written (1 - e) E + e (E - sin E) - M, and the
  // slope (1 - e) + e (1 - cos E), so that neither loses its digits to a difference near
  // periapsis of a narrow orbit, where both are small.
  double anomaly = std::fmin(std::fmin(mean + eccentricity, mean / oneMinusE), kPi);
  for (int iteration = 0; iteration < kMaxKeplerIterations; ++iteration) {
    const double residual = oneMinusE * anomaly + eccentricity * EMinusSinE(anomaly) - mean;
    if (std::fabs(residual) <= kKeplerResidual * std::fmax(mean, kSmallestNormal)) {
      return m < 0 ? -anomaly : anomaly;
    }
    anomaly -= residual / (oneMinusE + eccentricity * OneMinusCosE(anomaly));
  }
  return Fail("Kepler's equation did not converge in " + std::to_string(kMaxKeplerIterations) + " iterations");
}

Result<OrbitalState> StateFromElements(const OrbitalElements& elements, double gm) {
  const double a = elements.semiMajorAxis;
  const double ecc = elements.eccentricity;
  if (!(a > 0) || !std::isfinite(a)) {
    return Fail("the semi-major axis must be a finite number of metres above 0, " + NotValue(a));
  }
  if (!(ecc >= 0 && ecc < 1)) {
    return Fail("the eccentricity must be at least 0 and below 1 (a closed orbit), " + NotValue(ecc));
  }
  const struct {
    const char* name;
    double value;
  } angles[] = {{"inclination", elements.inclination},
                {"ascending node", elements.ascendingNode},
                {"argument of periapsis", elements.argumentOfPeriapsis},
                {"mean anomaly", elements.meanAnomaly}};
  for (const auto& angle : angles) {
    if (!std::isfinite(angle.value)) {
      return Fail(std::string("the ") + angle.name + " is not a finite angle");
    }
  }
  if (!(gm > 0) || !std::isfinite(gm)) {
    return Fail("the gravitational parameter must be a finite number above 0, " + NotValue(gm));
  }

  const Result<double> eccentricAnomaly = EccentricAnomaly(elements.meanAnomaly, ecc);
  if (!eccentricAnomaly) {
    return eccentricAnomaly.problem();
  }
  const double sinE = reproducible::Sin(*eccentricAnomaly);
  const double cosE = reproducible::Cos(*eccentricAnomaly);
  const double oneMinusCosE = OneMinusCosE(*eccentricAnomaly);
  // sqrt(1 - e^2), without the loss of 1 - e*e near e = 1.
  const double minorRatio = std::sqrt((1 - ecc) * (1 + ecc));
  // In the orbit's plane, periapsis along p, the direction of motion there along q. cos E - e
  // and r / a = 1 - e cos E are written as the sums of (1 - e) and (1 - cos E) that keep their
  // digits near periapsis of a narrow orbit; the velocity with a / r, so that no a^3 can overflow.
  const double p = a * ((1 - ecc) - oneMinusCosE);
  const double q = a * minorRatio * sinE;
  const double speedScale = std::sqrt(gm / a) / ((1 - ecc) + ecc * oneMinusCosE);
  const double vp = -speedScale * sinE;
  const double vq = speedScale * minorRatio * cosE;

  const double sinNode = reproducible::Sin(elements.ascendingNode);
  const double cosNode = reproducible::Cos(elements.ascendingNode);
  const double sinI = reproducible::Sin(elements.inclination);
  const double cosI = reproducible::Cos(elements.inclination);
  const double sinArg = reproducible::Sin(elements.argumentOfPeriapsis);
  const double cosArg = reproducible::Cos(elements.argumentOfPeriapsis);
  // The orbit plane's axes p and q in the ecliptic frame: R3(-node) R1(-i) R3(-argp).
  const VECTOR3 pAxis =
      HostAxes(cosNode * cosArg - sinNode * sinArg * cosI, sinNode * cosArg + cosNode * sinArg * cosI, sinArg * sinI);
  const VECTOR3 qAxis =
      HostAxes(-cosNode * sinArg - sinNode * cosArg * cosI, -sinNode * sinArg + cosNode * cosArg * cosI, cosArg * sinI);
  const OrbitalState state{pAxis * p + qAxis * q, pAxis * vp + qAxis * vq};
  if (!IsFinite(state.position) || !IsFinite(state.velocity)) {
    return Fail("the orbit's place or velocity is beyond the largest number");
  }
  return state;
}
