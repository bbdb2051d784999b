// The per-step table: after each step, one row per object, bodies first, then vessels in
// creation order. Columns:
//   step,time,id,name,class,rbody,x,y,z,vx,vy,vz,m11,m12,m13,m21,m22,m23,m31,m32,m33,focus
// Positions and velocities are global (m, m/s); numbers in shortest round-trip form.
#pragma once

#include <ostream>
#include <string>

#include "sim/output/output.h"
#include "sim/world/world.h"

/// The output of option --csv: the rows of every step as it is done.
class CsvWriter : public Output {
 public:
  /// Writes the header line to out, which must outlive the writer.
  explicit CsvWriter(std::ostream& out);
  /// As an output of a run, whose outline it does not need.
  CsvWriter(std::ostream& out, const RunOutline& /*run*/) : CsvWriter(out) {}
  /// Writes the rows of the world's current state, labelled with the step just done.
  void WriteStep(const World& world);

  void ObserveStep(const World& world, const KeyEvent* /*keys*/, std::size_t /*keyCount*/) override {
    WriteStep(world);
  }
  void End(const FlightEnd& /*end*/) override {}

 private:
  void AppendRow(const World& world, const SimObject& object);

  std::ostream& out_;
  std::string row_;  ///< reused for every row, so that a step allocates nothing once warmed up
};
