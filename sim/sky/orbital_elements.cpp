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

// The residual of Kepler's equation that rounding alone leaves, per unit of |E| + |M|: its three
// terms each round to half a unit of 2^-53, the sine within one, and the subtraction of
// nearly equal terms doubles that; 16 units keep Newton's last step from chasing rounding.
constexpr double kKeplerResidualPerRadian = 16 * std::numeric_limits<double>::epsilon() / 2;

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
  // M in [-pi, pi], where the starting value below is sure to converge.
  const double m = reproducible::Atan2(reproducible::Sin(meanAnomaly), reproducible::Cos(meanAnomaly));
  double e = m < 0 ? m - eccentricity : m + eccentricity;
  for (int iteration = 0; iteration < kMaxKeplerIterations; ++iteration) {
    const double residual = e - eccentricity * reproducible::Sin(e) - m;
    if (std::fabs(residual) <= kKeplerResidualPerRadian * (std::fabs(e) + std::fabs(m))) {
      return e;
    }
    e -= residual / (1 - eccentricity * reproducible::Cos(e));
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
  // sqrt(1 - e^2), without the loss of 1 - e*e near e = 1.
  const double minorRatio = std::sqrt((1 - ecc) * (1 + ecc));
  // In the orbit's plane, periapsis along p, the direction of motion there along q. The
  // velocity is written with a / r = 1 / (1 - e cos E), so that no a^3 can overflow.
  const double p = a * (cosE - ecc);
  const double q = a * minorRatio * sinE;
  const double speedScale = std::sqrt(gm / a) / (1 - ecc * cosE);
  const double vp = -speedScale * sinE;
  const double vq = speedScale * minorRatio * cosE;

  const double sinNode = reproducible::Sin(elements.ascendingNode);
  const double cosNode = reproducible::Cos(elements.ascendingNode);
  const double sinI = reproducible::Sin(elements.inclination);
  const double cosI = reproducible::Cos(elements.inclination);
  const double sinArg = reproducible::Sin(elements.argumentOfPeriapsis);
  const double cosArg = reproducible::Cos(elements.argumentOfPeriapsis);
  // The orbit plane's axes p and q in the ecliptic frame: R3(-node) R1(-i) R3(-argp).
  const VECTOR3 pAxis = HostAxes(cosNode * cosArg - sinNode * sinArg * cosI, sinNode * cosArg + cosNode * sinArg * cosI,
                                 sinArg * sinI);
  const VECTOR3 qAxis = HostAxes(-cosNode * sinArg - sinNode * cosArg * cosI,
                                 -sinNode * sinArg + cosNode * cosArg * cosI, cosArg * sinI);
  const OrbitalState state{pAxis * p + qAxis * q, pAxis * vp + qAxis * vq};
  if (!IsFinite(state.position) || !IsFinite(state.velocity)) {
    return Fail("the orbit's place or velocity is beyond the largest number");
  }
  return state;
}
