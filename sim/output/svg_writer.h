// A picture of a flight: bodies, every vessel's track and the direction its +z axis points
// in at the end, in a plane of two global axes. The plot's extent comes from the bodies and the
// scenario's own vessels; a track that leaves it (a pulse at light speed) ends at the border
// with an arrow.
#pragma once

#include <ostream>
#include <string>

#include "sim/formats/plot_plane.h"
#include "sim/output/output.h"
#include "sim/output/track_recorder.h"
#include "sim/world/world.h"

/// The output of option --svg: the tracks recorded before the first step and after every
/// step, drawn at the end in the plane of option --plane (default xz).
class SvgOutput : public Output {
 public:
  /// Writes to out, which must outlive the output.
  SvgOutput(std::ostream& out, const RunOutline& run);

  void Begin(const World& world) override;
  void ObserveStep(const World& world, const KeyEvent* keys, std::size_t keyCount) override;
  void End(const FlightEnd& end) override;

 private:
  std::ostream& out_;
  std::string source_;
  PlotPlane plane_;
  TrackRecorder tracks_;
};
