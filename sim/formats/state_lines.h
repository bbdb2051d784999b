// The default state lines of a vessel's scenario block, which the host reads and writes for
// every vessel class:
//   RBODY name      reference body (a celestial body); none = the global frame
//   RPOS x y z      position relative to the reference body, global axes, metres
//   RVEL x y z      velocity relative to the reference body, global axes, m/s
//   AROT a b c      orientation as Euler angles, radians (see euler_angles.h)
//   ELEMENTS a e i node argp M
//                   position and velocity from orbital elements about the reference body:
//                   semi-major axis (m), eccentricity, then inclination, longitude of the
//                   ascending node, argument of periapsis and mean anomaly in degrees, the way
//                   elements are published; read only, a vessel's state is written as RPOS/RVEL
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "sim/base/result.h"
#include "simulator_api/types.h"

/// The six numbers of an ELEMENTS line as written, each finite; their ranges are the
/// converter's to check.
struct ElementsLine {
  double semiMajorAxis;               ///< m
  double eccentricity;                ///< 0 for a circle
  double inclinationDegrees;          ///< from the ecliptic
  double ascendingNodeDegrees;        ///< longitude of the ascending node
  double argumentOfPeriapsisDegrees;  ///< from the ascending node
  double meanAnomalyDegrees;          ///< at the scenario's start
};

/// A position and velocity relative to the reference body, global axes.
struct RelativeState {
  VECTOR3 position;  ///< m
  VECTOR3 velocity;  ///< m/s
};

/// What the default state lines need of the world.
struct StateLineContext {
  /// The handle of the celestial body of that name, or null.
  std::function<OBJHANDLE(std::string_view)> findBody;
  /// The state the elements give about the body reference (never null), or why there is none
  /// (a body without a known gravitational parameter, an open orbit).
  std::function<Result<RelativeState>(OBJHANDLE reference, const ElementsLine&)> placeByElements;
};

/// Applies line to status if it is a default state line; other lines are left alone. Both of
/// context's functions are set. Fails, status then unchanged, with why a default state line
/// could not be applied ("RPOS needs three finite numbers"); succeeds if it was applied or is no
/// default state line. ELEMENTS sets rpos and rvel, about the reference body an RBODY line
/// before it set.
[[nodiscard]] Status ApplyStateLine(std::string_view line, VESSELSTATUS2& status, const StateLineContext& context);

/// Appends the default state lines, one per line end; referenceName null = no reference body.
void AppendStateLines(std::string& out, const std::string* referenceName, const VECTOR3& rpos, const VECTOR3& rvel,
                      const VECTOR3& arot);
