// Arbitrary pairs of positions, NaN, infinities, denormals and equal points included: a frame the
// aim computation calls valid is always finite and orthonormal, carries +z exactly onto its
// direction and points from the vessel towards the target; and every pair of ordinary
// positions gets one.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "geometry/vector_math.h"

namespace {

using geometry::AimFrame;
using geometry::Column;
using geometry::ComputeAimFrame;
using geometry::Dot;
using geometry::IsFinite;
using geometry::IsValidRotation;
using geometry::operator-;

// Two square roots and a cross product leave a few ulps; 1e-14 is far below any real fault.
constexpr double ORTHO_TOL = 1e-14;

void Require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

double LargestMagnitude(const VECTOR3& v) {
  return std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  double values[6] = {};
  std::memcpy(values, data, size < sizeof values ? size : sizeof values);
  const VECTOR3 self{values[0], values[1], values[2]};
  const VECTOR3 target{values[3], values[4], values[5]};

  const AimFrame frame = ComputeAimFrame(self, target);
  const VECTOR3 difference = target - self;

  if (!frame.valid) {
    // Only a pair without a usable direction may be refused: anything non-finite, or a distance
    // outside what squares can hold.
    const double largest = LargestMagnitude(difference);
    Require(!IsFinite(difference) || !(largest >= 1e-150 && largest <= 1e150));
    return 0;
  }

  Require(IsValidRotation(frame.rotation, ORTHO_TOL));
  const VECTOR3 z = Column(frame.rotation, 2);
  Require(z.x == frame.direction.x && z.y == frame.direction.y && z.z == frame.direction.z);
  Require(Dot(frame.direction, difference) > 0.0);
  return 0;
}
