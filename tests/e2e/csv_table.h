// A small reader for corvane-sim's CSV: a header line and rows of fields, no quoting needed
// for the names these tests use.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "simulator_api/types.h"

struct CsvRow {
  std::map<std::string, std::string> fields;
  std::string line;  ///< the row as written

  const std::string& Text(const std::string& column) const;
  double Number(const std::string& column) const;
  long Whole(const std::string& column) const { return static_cast<long>(Number(column)); }
  VECTOR3 Position() const { return VECTOR3{Number("x"), Number("y"), Number("z")}; }
  VECTOR3 Velocity() const { return VECTOR3{Number("vx"), Number("vy"), Number("vz")}; }
  /// The third column of the rotation matrix: where the object's +z axis points.
  VECTOR3 ZAxis() const { return VECTOR3{Number("m13"), Number("m23"), Number("m33")}; }
};

struct CsvTable {
  std::vector<std::string> header;
  std::vector<CsvRow> rows;

  /// The rows of one step, in file order.
  std::vector<CsvRow> Step(long step) const;
  /// The row of object id at step; fails the test if there is none.
  CsvRow At(long step, long id) const;
  /// The rows whose name column is name.
  std::vector<CsvRow> Named(const std::string& name) const;
};

/// Reads the file; fails the test if it cannot.
CsvTable ReadCsv(const std::string& path);

/// Whether the row's rotation (m11 ... m33) is the identity: the vessel never turned.
bool IsIdentity(const CsvRow& row);
