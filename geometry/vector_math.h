// Vector algebra on the host's value types and the aim frame built from it. Pure arithmetic on
// IEEE doubles: no allocation, no state, no host calls. Every operation keeps the order of
// operations written here, so results are bit-for-bit the same on every platform that computes
// in double precision (SSE2, not x87 extended precision).
#pragma once

#include <cassert>
#include <cmath>

#include "simulator_api/values.h"

/// Our vector algebra on the interface's types. VECTOR3 and MATRIX3 are the simulator's own, in
/// the global namespace, where a host's or another module's header may define operators of its
/// own on them: ours stay in here, and code that uses them says so (using namespace geometry,
/// or a using-declaration per operator).
namespace geometry {

/// The vector (x, y, z).
inline VECTOR3 MakeVector(double x, double y, double z) { return VECTOR3{x, y, z}; }

/// a - b, componentwise.
inline VECTOR3 operator-(const VECTOR3& a, const VECTOR3& b) { return VECTOR3{a.x - b.x, a.y - b.y, a.z - b.z}; }

/// a + b, componentwise.
inline VECTOR3 operator+(const VECTOR3& a, const VECTOR3& b) { return VECTOR3{a.x + b.x, a.y + b.y, a.z + b.z}; }

/// a * s, each component multiplied by s.
inline VECTOR3 operator*(const VECTOR3& a, double s) { return VECTOR3{a.x * s, a.y * s, a.z * s}; }

/// a / s, each component divided by s (not multiplied by 1/s, which rounds differently).
inline VECTOR3 operator/(const VECTOR3& a, double s) { return VECTOR3{a.x / s, a.y / s, a.z / s}; }

/// a becomes a + b; returns a.
inline VECTOR3& operator+=(VECTOR3& a, const VECTOR3& b) {
  a.x += b.x;
  a.y += b.y;
  a.z += b.z;
  return a;
}

/// a becomes a * s; returns a.
inline VECTOR3& operator*=(VECTOR3& a, double s) {
  a.x *= s;
  a.y *= s;
  a.z *= s;
  return a;
}

/// The dot product a.x*b.x + a.y*b.y + a.z*b.z, summed in that order.
inline double Dot(const VECTOR3& a, const VECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

/// The cross product u x v, operands in the order written.
inline VECTOR3 Cross(const VECTOR3& u, const VECTOR3& v) {
  return VECTOR3{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

/// The Euclidean length: the square root of x*x + y*y + z*z, summed in that order.
inline double Length(const VECTOR3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

/// Whether all three components are finite: no NaN, no infinity.
inline bool IsFinite(const VECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

/// The matrix with rows (m11 m12 m13), (m21 m22 m23), (m31 m32 m33).
inline MATRIX3 MakeMatrix(double m11, double m12, double m13, double m21, double m22, double m23, double m31,
                          double m32, double m33) {
  return MATRIX3{m11, m12, m13, m21, m22, m23, m31, m32, m33};
}

/// Column 0, 1 or 2 of m: where m carries the local x, y or z axis. column must be one of the
/// three (asserted); without assertions any other index gives column 2, so that the result stays
/// defined, but no caller may rely on it.
inline VECTOR3 Column(const MATRIX3& m, int column) {
  assert(column >= 0 && column <= 2);
  switch (column) {
    case 0:
      return VECTOR3{m.m11, m.m21, m.m31};
    case 1:
      return VECTOR3{m.m12, m.m22, m.m32};
    default:
      return VECTOR3{m.m13, m.m23, m.m33};
  }
}

/// Whether r is a rotation matrix to within tolerance: every entry finite, each column of unit
/// length and each pair at right angles, |Dot(column a, column b) - (a == b)| <= tolerance.
/// False for NaN. It does not tell a rotation from a reflection.
inline bool IsValidRotation(const MATRIX3& r, double tolerance) {
  const VECTOR3 x = Column(r, 0);
  const VECTOR3 y = Column(r, 1);
  const VECTOR3 z = Column(r, 2);
  const auto within = [tolerance](double value, double expected) { return std::fabs(value - expected) <= tolerance; };
  return IsFinite(x) && IsFinite(y) && IsFinite(z) && within(Dot(x, x), 1.0) && within(Dot(y, y), 1.0) &&
         within(Dot(z, z), 1.0) && within(Dot(x, y), 0.0) && within(Dot(x, z), 0.0) && within(Dot(y, z), 0.0);
}

/// The unit direction from a vessel to its target and the rotation that points the vessel at it.
struct AimFrame {
  bool valid;         ///< false when the two positions give no direction; then d and R are zero
  VECTOR3 direction;  ///< d: unit vector from vessel to target, global axes
  MATRIX3 rotation;   ///< R: columns are the frame's x axis, y axis and d, global axes; Cross(x, y) = d
};

/// Shortest vessel-to-target distance, in metres, that still normalises to a unit vector to full
/// precision: the square root of the smallest normal double. Below it the squares underflow.
constexpr double kMinimumAimDistance = 0x1p-511;

/// Whether a vessel-to-target distance, in metres, gives a direction to aim along: at least
/// kMinimumAimDistance and finite. False for NaN.
inline bool IsAimDistance(double distance) { return distance >= kMinimumAimDistance && std::isfinite(distance); }

/// The aim frame from selfPos to targetPos (global positions, metres): R carries the vessel's
/// local axes into global directions, local +z onto d. The reference "up" is global +y unless d
/// lies within 0.001 (in x and z) of the global y axis, where it is global +x. The frame's x
/// axis is Cross(reference, d) normalised and its y axis Cross(d, x), so that Cross(x, y) = d:
/// R is a rotation, not a reflection. If the distance is below kMinimumAimDistance, infinite or
/// NaN, there is no frame: the result is not valid. Always inlined (why: docs/performance.md).
[[gnu::always_inline]] inline AimFrame ComputeAimFrame(const VECTOR3& selfPos, const VECTOR3& targetPos) {
  const VECTOR3 delta = targetPos - selfPos;
  const double distance = Length(delta);
  if (!IsAimDistance(distance)) {
    return AimFrame{false, VECTOR3{0.0, 0.0, 0.0}, MATRIX3{}};
  }
  const VECTOR3 d = delta / distance;

  // Near the global y axis, crossing with +y would lose the x axis to cancellation.
  const bool nearYAxis = !(std::fabs(d.x) > 0.001 || std::fabs(d.z) > 0.001);
  const VECTOR3 reference = nearYAxis ? MakeVector(1.0, 0.0, 0.0) : MakeVector(0.0, 1.0, 0.0);

  VECTOR3 x = Cross(reference, d);
  const double xLength = Length(x);
  // x / xLength: x's component along the reference axis is a difference of two products with
  // zero, so it is a zero, and a zero divided by the positive length is that same zero, sign
  // included; it is left as it is.
  if (nearYAxis) {
    x.y = x.y / xLength;
  } else {
    x.x = x.x / xLength;
  }
  x.z = x.z / xLength;
  // d and x are unit vectors at right angles, so y needs no normalising.
  const VECTOR3 y = Cross(d, x);

  return AimFrame{true, d, MakeMatrix(x.x, y.x, d.x, x.y, y.y, d.y, x.z, y.z, d.z)};
}

}  // namespace geometry
