/*
 * Builds the text of a whole step in one string and hands it to the stream in a single write. The
 * constructor has already put out the column names, so the order in which a row's fields are
 * appended must match that line. Names and classes pass through quoting; numbers do not.
 */
#include "sim/output/csv_writer.h"

#include "sim/base/number_format.h"

namespace {

// Names come from scenarios and modules; one with a comma, quote or line end is quoted, CSV
// fashion.
void AppendField(std::string& out, const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    // A quote inside a quoted field is doubled: a"b comes out as "a""b".
    if (c == '"') {
      out += '"';
    }
    out += c;
  }
  out += '"';
}

}  // namespace

CsvWriter::CsvWriter(std::ostream& out) : out_(out) {
  out_ << "step,time,id,name,class,rbody,x,y,z,vx,vy,vz,m11,m12,m13,m21,m22,m23,m31,m32,m33,focus\n";
}

void CsvWriter::AppendRow(const World& world, const SimObject& object) {
  row_ += std::to_string(world.StepsDone());
  row_ += ',';
  AppendNumber(row_, world.Time());
  row_ += ',';
  row_ += std::to_string(object.id);
  row_ += ',';
  AppendField(row_, object.name);
  row_ += ',';
  AppendField(row_, object.className);
  row_ += ',';
  if (object.reference != nullptr) {
    AppendField(row_, object.reference->name);
  } else {
    row_ += '-';
  }
  const VECTOR3 p = world.GlobalPosition(object);
  const VECTOR3 v = world.GlobalVelocity(object);
  const MATRIX3& m = object.rotation;
  AppendNumbers(row_, {p.x, p.y, p.z, v.x, v.y, v.z}, ',');
  AppendNumbers(row_, {m.m11, m.m12, m.m13, m.m21, m.m22, m.m23, m.m31, m.m32, m.m33}, ',');
  // Compared by address: with no focus the pointer is null and the row ends in 0.
  row_ += world.Focus() == &object ? ",1\n" : ",0\n";
}

void CsvWriter::WriteStep(const World& world) {
  row_.clear();
  for (const SimObject* body : world.Bodies()) {
    AppendRow(world, *body);
  }
  for (const SimObject* vessel : world.Vessels()) {
    AppendRow(world, *vessel);
  }
  out_ << row_;
}
