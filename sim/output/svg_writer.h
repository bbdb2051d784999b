// A picture of a flight: bodies, every vessel's track and the direction its +z axis points
// in at the end, in a plane of two global axes. The plot's extent comes from the bodies and the
// scenario's own vessels; a track that leaves it (a pulse at light speed) ends at the border
// with an arrow.
#pragma once

#include <ostream>
#include <string>

#include "sim/formats/plot_plane.h"
#include "sim/output/track_recorder.h"
#include "sim/world/world.h"

/// Draws the picture; title heads it.
void WriteSvg(std::ostream& out, const World& world, const TrackRecorder& tracks, PlotPlane plane,
              const std::string& title);
