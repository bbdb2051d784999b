/*
 * Turns a simulator CSV file into rows keyed by column name and answers lookups on them. ReadCsv
 * takes the column names from the first line; the queries then scan the rows in file order and
 * return copies. Fields stay text until a query converts them. A failed check is recorded without
 * stopping the test, so each function still returns a fallback value.
 */
#include "csv_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  // An empty field between commas is kept, but none follows a trailing comma: "a,,b" gives three
  // fields, "a,b," two.
  while (std::getline(in, field, ',')) {
    fields.push_back(field);
  }
  return fields;
}

}  // namespace

const std::string& CsvRow::Text(const std::string& column) const {
  // Static, so the reference returned for a missing column stays valid after the call.
  static const std::string kMissing;
  const auto found = fields.find(column);
  EXPECT_NE(found, fields.end()) << "no column " << column;
  return found != fields.end() ? found->second : kMissing;
}

double CsvRow::Number(const std::string& column) const {
  const std::string& text = Text(column);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Empty text also leaves end at the terminator, so it needs its own test; "12x" stops at the x.
  EXPECT_TRUE(!text.empty() && *end == '\0') << column << " is not a number: " << text;
  return value;
}

std::vector<CsvRow> CsvTable::Step(long step) const {
  std::vector<CsvRow> found;
  for (const CsvRow& row : rows) {
    if (row.Whole("step") == step) {
      found.push_back(row);
    }
  }
  return found;
}

CsvRow CsvTable::At(long step, long id) const {
  for (const CsvRow& row : rows) {
    if (row.Whole("step") == step && row.Whole("id") == id) {
      return row;
    }
  }
  ADD_FAILURE() << "no row for object " << id << " at step " << step;
  return CsvRow{};
}

std::vector<CsvRow> CsvTable::Named(const std::string& name) const {
  std::vector<CsvRow> found;
  for (const CsvRow& row : rows) {
    if (row.Text("name") == name) {
      found.push_back(row);
    }
  }
  return found;
}

CsvTable ReadCsv(const std::string& path) {
  CsvTable table;
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::string line;
  if (!std::getline(in, line)) {
    return table;
  }
  table.header = SplitFields(line);
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = SplitFields(line);
    EXPECT_EQ(fields.size(), table.header.size()) << "row with a wrong field count: " << line;
    CsvRow row;
    row.line = line;
    // Bounded by both sizes because the failed count check above does not stop the loop.
    for (std::size_t i = 0; i < fields.size() && i < table.header.size(); ++i) {
      row.fields[table.header[i]] = fields[i];
    }
    table.rows.push_back(row);
  }
  return table;
}

bool IsIdentity(const CsvRow& row) {
  const char* columns[] = {"m11", "m12", "m13", "m21", "m22", "m23", "m31", "m32", "m33"};
  for (int i = 0; i < 9; ++i) {
    // Indices 0, 4 and 8 are the diagonal m11, m22 and m33; the comparison is exact, without
    // tolerance.
    if (row.Number(columns[i]) != (i % 4 == 0 ? 1.0 : 0.0)) {
      return false;
    }
  }
  return true;
}
