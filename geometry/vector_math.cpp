#include "geometry/vector_math.h"

#include <cmath>

double Length(const VECTOR3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

AimFrame ComputeAimFrame(const VECTOR3& selfPos, const VECTOR3& targetPos) {
  VECTOR3 d = targetPos - selfPos;
  const double distance = Length(d);
  // The negated test also rejects NaN. Infinity fails the finiteness test.
  if (!(distance >= kMinimumAimDistance) || !std::isfinite(distance)) {
    return AimFrame{false, VECTOR3{0.0, 0.0, 0.0}, MATRIX3{}};
  }
  d = d / distance;

  // Near the global y axis, crossing with +y would lose the x axis to cancellation.
  const bool nearYAxis = !(Absolute(d.x) > 0.001 || Absolute(d.z) > 0.001);
  const VECTOR3 reference = nearYAxis ? MakeVector(1.0, 0.0, 0.0) : MakeVector(0.0, 1.0, 0.0);

  VECTOR3 x = Cross(reference, d);
  x = x / Length(x);
  // d and x are unit vectors at right angles, so y needs no normalising.
  const VECTOR3 y = Cross(d, x);

  return AimFrame{true, d, MakeMatrix(x.x, y.x, d.x, x.y, y.y, d.y, x.z, y.z, d.z)};
}
