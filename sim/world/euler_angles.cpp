/*
 * Converts between three Euler angles and a rotation matrix, one function each way. The first
 * writes out the product of the three axis rotations; the second reads each angle back from the
 * entries where it stands least mixed with the others.
 */
#include "sim/world/euler_angles.h"

#include <cmath>

#include "sim/base/reproducible_math.h"

MATRIX3 RotationFromEulerAngles(const VECTOR3& arot) {
  const double ca = reproducible::Cos(arot.x);
  const double sa = reproducible::Sin(arot.x);
  const double cb = reproducible::Cos(arot.y);
  const double sb = reproducible::Sin(arot.y);
  const double cc = reproducible::Cos(arot.z);
  const double sc = reproducible::Sin(arot.z);
  return MATRIX3{cb * cc,
                 -(cb * sc),
                 sb,
                 ca * sc + sa * sb * cc,
                 ca * cc - sa * sb * sc,
                 -(sa * cb),
                 sa * sc - ca * sb * cc,
                 sa * cc + ca * sb * sc,
                 ca * cb};
}

VECTOR3 EulerAnglesFromRotation(const MATRIX3& rotation) {
  // Rounding can leave m13 just past 1, where the arcsine has no value.
  const double sb = rotation.m13 > 1.0 ? 1.0 : (rotation.m13 < -1.0 ? -1.0 : rotation.m13);
  const double b = reproducible::Asin(sb);
  // Near b = +-90 degrees a and c turn about one axis; all of the turn is given to a.
  if (std::fabs(sb) > 1.0 - 1e-12) {
    // With sb = 1, m32 and m22 are sin(a + c) and cos(a + c); with sb = -1 they are those of a -
    // c.
    return VECTOR3{reproducible::Atan2(rotation.m32, rotation.m22), b, 0.0};
  }
  // Here cos b is positive, so it scales both arguments of each Atan2 alike and leaves the angle's
  // quadrant unchanged.
  return VECTOR3{reproducible::Atan2(-rotation.m23, rotation.m33), b, reproducible::Atan2(-rotation.m12, rotation.m11)};
}
