// A vessel's place and velocity from the classical orbital elements of a closed orbit about a
// body of gravitational parameter G M.
//
// Frame: the host's global frame is left-handed, with y towards the ecliptic north; its axes
// are those of the right-handed ecliptic frame (X towards the equinox, Z towards the ecliptic
// north) taken in the order (X, Z, Y): host x = X, host y = Z, host z = Y. The elements are the
// usual right-handed ones of that ecliptic frame: the inclination is measured from the ecliptic,
// the ascending node from the equinox (+X, host +x) towards +Y (host +z), and a prograde orbit
// (inclination below 90 degrees) turns counter-clockwise seen from the ecliptic north (host +y).
// So an orbit of inclination 0 moves from +x towards +z, as Earth does about the Sun.
//
// The conversion is the standard one of Vallado, Fundamentals of Astrodynamics and Applications
// (his KepEqtnE and COE2RV): Kepler's equation M = E - e sin E solved for the eccentric anomaly E
// by Newton's method, the state in the orbit's own plane (periapsis along its first axis) from E,
// then turned into the ecliptic frame by R3(-node) R1(-i) R3(-argp). Two things differ, for the
// narrowest orbits: Newton's method starts from a value above the root, so that it never
// overshoots, and the small differences near periapsis (E - sin E, 1 - cos E, cos E - e) are
// written so that they keep their digits. No library of the host's platforms makes this
// conversion for any G M (libnova's and ERFA's are for the Sun's or the planets' own orbits), and
// it must give the same bits on every platform, so it is the host's own, on reproducible::Sin
// and Cos and the IEEE operations alone.
#pragma once

#include "sim/base/result.h"
#include "simulator_api/values.h"

/// The classical elements of a closed orbit.
struct OrbitalElements {
  double semiMajorAxis;        ///< m, above 0
  double eccentricity;         ///< at least 0, below 1
  double inclination;          ///< rad, from the ecliptic
  double ascendingNode;        ///< rad, longitude of the ascending node, from the equinox
  double argumentOfPeriapsis;  ///< rad, from the ascending node in the direction of motion
  double meanAnomaly;          ///< rad, from periapsis, at the moment the state is for
};

/// A place and velocity relative to the body orbited, in the host's global axes.
struct OrbitalState {
  VECTOR3 position;  ///< m
  VECTOR3 velocity;  ///< m/s
};

/// Kepler's equation's iterations are at most this many. Measured over eccentricities from 0 to
/// the largest double below 1 and mean anomalies down to subnormal ones, the method needs at most
/// 29, the most near periapsis of orbits within 1e-12 of a parabola, where it closes in on the
/// root by only a third a step until it is near.
inline constexpr int kMaxKeplerIterations = 100;

/// The eccentric anomaly E, in [-pi, pi], with E - e sin E = M (M taken modulo a turn) and
/// 0 <= e < 1. Newton's method starts at the least of |M| + e, |M| / (1 - e) and pi, each at or
/// above the root, and stops at the first E whose residual |E - e sin E - |M|| is at most 16
/// units of 2^-53 of |M| (of the smallest normal double, for a smaller |M|), beyond what the
/// rounding of its terms leaves; E takes the sign of M.
/// Fails if that takes more than kMaxKeplerIterations.
[[nodiscard]] Result<double> EccentricAnomaly(double meanAnomaly, double eccentricity);

/// The state of elements about a body of gravitational parameter gm (m^3/s^2). Refuses, with
/// one line naming the value at fault, a semi-major axis that is not a finite number above 0,
/// an eccentricity outside [0, 1) (an open orbit, or none), an angle that is not finite, a gm
/// that is not a finite number above 0, and a state beyond the largest double.
[[nodiscard]] Result<OrbitalState> StateFromElements(const OrbitalElements& elements, double gm);
