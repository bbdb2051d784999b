// Orientation as the status record carries it: Euler angles (a, b, c) in radians, meaning the
// rotation R = Rx(a) * Ry(b) * Rz(c), which carries vessel axes into global directions.
#pragma once

#include "simulator_api/types.h"

/// The rotation the Euler angles arot describe.
MATRIX3 RotationFromEulerAngles(const VECTOR3& arot);

/// Euler angles describing rotation; at b = +-90 degrees c is taken as 0.
VECTOR3 EulerAnglesFromRotation(const MATRIX3& rotation);
