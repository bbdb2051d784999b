// The plane of two global axes a picture of a flight is drawn in, and its name on the command
// line ("xz": x to the right, z up).
#pragma once

#include <optional>
#include <string_view>

/// Two global axes: horizontal and vertical, 0 = x, 1 = y, 2 = z.
struct PlotPlane {
  int horizontal = 0;
  int vertical = 2;
};

/// A plane named by two distinct letters of x, y, z.
std::optional<PlotPlane> ParsePlotPlane(std::string_view name);
