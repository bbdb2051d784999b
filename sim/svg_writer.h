// A picture of a flight: bodies, every vessel's track and the direction its +z axis points
// in at the end, in a plane of two global axes. The plot's extent comes from the bodies and the
// scenario's own vessels; a track that leaves it (a pulse at light speed) ends at the border
// with an arrow.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "sim/track_recorder.h"
#include "sim/world.h"

/// Two global axes: horizontal and vertical, 0 = x, 1 = y, 2 = z.
struct PlotPlane {
  int horizontal = 0;
  int vertical = 2;
};

/// A plane named by two distinct letters of x, y, z ("xz": x to the right, z up).
std::optional<PlotPlane> ParsePlotPlane(std::string_view name);

/// Draws the picture; title heads it.
void WriteSvg(std::ostream& out, const World& world, const TrackRecorder& tracks, PlotPlane plane,
              const std::string& title);
