// The two-body orbit by Kepler's equation, solved here as the independent reference of the
// integrated orbits: a body of parameter gm fixed at the origin, the orbit in the plane of x and
// y, periapsis on +x at time 0, motion counter-clockwise.
#pragma once

#include <cmath>

#include "sim/base/reproducible_math.h"
#include "simulator_api/values.h"

struct KeplerOrbit {
  double gm;             ///< m^3/s^2
  double semiMajorAxis;  ///< m
  double eccentricity;   ///< below 1
  double Period() const { return 2.0 * kPi * std::sqrt(semiMajorAxis * semiMajorAxis * semiMajorAxis / gm); }
  double MeanMotion() const { return std::sqrt(gm / (semiMajorAxis * semiMajorAxis * semiMajorAxis)); }
  /// The specific orbital energy, -gm / (2 a), J/kg.
  double Energy() const { return -gm / (2.0 * semiMajorAxis); }

  struct Place {
    VECTOR3 position;
    VECTOR3 velocity;
  };

  /// Where the body is at `time` (s): the mean anomaly reduced to one turn, the eccentric anomaly
  /// E - e sin E = M by Newton's iteration to the last bit.
  Place At(double time) const {
    const double e = eccentricity;
    const double meanAnomaly = std::fmod(MeanMotion() * time, 2.0 * kPi);
    double anomaly = e < 0.8 ? meanAnomaly : kPi;
    for (int i = 0; i < 50; ++i) {
      const double change =
          (anomaly - e * reproducible::Sin(anomaly) - meanAnomaly) / (1.0 - e * reproducible::Cos(anomaly));
      anomaly -= change;
      if (std::fabs(change) < 1e-15) {
        break;
      }
    }
    const double s = reproducible::Sin(anomaly);
    const double c = reproducible::Cos(anomaly);
    const double a = semiMajorAxis;
    const double b = a * std::sqrt(1.0 - e * e);
    const double rate = MeanMotion() / (1.0 - e * c);  // dE/dt
    return Place{VECTOR3{a * (c - e), b * s, 0.0}, VECTOR3{-a * s * rate, b * c * rate, 0.0}};
  }

  static constexpr double kPi = 3.14159265358979323846;
};

/// The specific orbital energy of a state about a body of parameter gm, J/kg.
inline double OrbitalEnergy(double gm, const VECTOR3& position, const VECTOR3& velocity) {
  const double speedSquared = velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z;
  const double distance = std::sqrt(position.x * position.x + position.y * position.y + position.z * position.z);
  return 0.5 * speedSquared - gm / distance;
}
