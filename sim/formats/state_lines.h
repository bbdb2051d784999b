// The default state lines of a vessel's scenario block, which the host reads and writes for
// every vessel class:
//   RBODY name      reference body (a celestial body); none = the global frame
//   RPOS x y z      position relative to the reference body, global axes, metres
//   RVEL x y z      velocity relative to the reference body, global axes, m/s
//   AROT a b c      orientation as Euler angles, radians (see euler_angles.h)
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "sim/base/result.h"
#include "simulator_api/types.h"

/// Applies line to status if it is a default state line; other lines are left alone. findBody
/// (not empty) gives the handle of the celestial body of that name, or null. Fails, status then
/// unchanged, with why a default state line could not be applied ("RPOS needs three finite
/// numbers"); succeeds if it was applied or is no default state line.
[[nodiscard]] Status ApplyStateLine(std::string_view line, VESSELSTATUS2& status,
                                    const std::function<OBJHANDLE(std::string_view)>& findBody);

/// Appends the default state lines, one per line end; referenceName null = no reference body.
void AppendStateLines(std::string& out, const std::string* referenceName, const VECTOR3& rpos, const VECTOR3& rvel,
                      const VECTOR3& arot);
