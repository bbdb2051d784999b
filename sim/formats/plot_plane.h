// The plane of two global axes a picture of a flight is drawn in, and its name on the command
// line ("xz": x to the right, z up).
#pragma once

#include <string_view>

#include "sim/base/result.h"

/// Two global axes: horizontal and vertical, 0 = x, 1 = y, 2 = z.
struct PlotPlane {
  int horizontal = 0;
  int vertical = 2;
};

/// A plane named by two distinct letters of x, y, z; any other name fails: ""xx" is not two
/// different letters of x, y, z".
[[nodiscard]] Result<PlotPlane> ParsePlotPlane(std::string_view name);
