// The progress line of corvane-sim and the log lines that share its terminal.
#include "sim/app/progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sim/base/diagnostics.h"

namespace {

// What a terminal shows after text: '\r' returns to the start of the row, '\n' starts the
// next, anything else overwrites the character under the cursor. Rows lose trailing spaces.
std::vector<std::string> Screen(const std::string& text) {
  std::vector<std::string> rows(1);
  std::size_t column = 0;
  for (const char c : text) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      rows.emplace_back();
      column = 0;
    } else {
      std::string& row = rows.back();
      if (row.size() <= column) {
        row.resize(column + 1, ' ');
      }
      row[column++] = c;
    }
  }
  for (std::string& row : rows) {
    row.erase(row.find_last_not_of(' ') + 1);
  }
  return rows;
}

TEST(ProgressTest, EveryLogLineStartsOnARowOfItsOwn) {
  std::ostringstream terminal;  // stdout and stderr, as they meet on one terminal
  std::vector<std::string> expected;
  {
    Progress progress(1000000, terminal, true);
    Diagnostics diagnostics;
    diagnostics.log = &terminal;
    diagnostics.warnings = &terminal;
    diagnostics.beforeLine = [&progress] { progress.Clear(); };
    for (std::uint64_t step = 1; step <= 1000000; step += 9973) {
      progress.Update(step - step % 10001);
      if (step % 7 == 0) {
        const std::string line =
            "[step " + std::to_string(step) + ", t=" + std::to_string(step - 1) + "] key K down -> E";
        diagnostics.Log(line);
        expected.push_back(line);
      } else if (step % 11 == 0) {
        diagnostics.Warn("mesh \"x\": no file");
        expected.emplace_back("corvane-sim: warning: mesh \"x\": no file");
      }
    }
    progress.Update(1000000);
    ASSERT_NE(terminal.str().find("step 1000000 of 1000000 (100%)"), std::string::npos) << "progress was drawn";
  }
  ASSERT_GT(expected.size(), 10u);
  expected.emplace_back();  // the progress line, cleared at the end
  EXPECT_EQ(Screen(terminal.str()), expected);
}

TEST(ProgressTest, NothingIsDrawnForShortRunsOrWhenNotATerminal) {
  for (const auto& [total, terminal] : {std::pair<std::uint64_t, bool>{100, true}, {1000000, false}}) {
    std::ostringstream out;
    {
      Progress progress(total, out, terminal);
      for (std::uint64_t step = 0; step <= total; step += total / 10) {
        progress.Update(step);
      }
      progress.Clear();
    }
    EXPECT_EQ(out.str(), "") << total << " steps";
  }
}

}  // namespace
