// The table of corvane-sim's outputs and what follows from its rows: the options are found by
// name, none shadows another, and each has its --help lines.
#include "sim/output/output_kinds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

std::vector<const OutputOption*> EveryOption() {
  std::vector<const OutputOption*> options;
  for (const OutputKind& kind : OutputKinds()) {
    options.push_back(&kind.file);
    for (const OutputOption& setting : kind.settings) {
      options.push_back(&setting);
    }
  }
  return options;
}

TEST(OutputKindsTest, EveryOptionIsFoundByItsOwnNameAndNoNameTwice) {
  std::set<std::string> seen;
  for (const OutputOption* option : EveryOption()) {
    EXPECT_TRUE(seen.insert(option->name).second) << option->name << " is in the table twice";
    EXPECT_EQ(FindOutputOption(option->name), option) << option->name;
  }
  EXPECT_EQ(FindOutputOption("--nothing"), nullptr);
  EXPECT_EQ(FindOutputOption("csv"), nullptr);
}

TEST(OutputKindsTest, EveryKindCanBeOpened) {
  for (const OutputKind& kind : OutputKinds()) {
    EXPECT_TRUE(kind.open) << kind.file.name;
    EXPECT_EQ(std::string(kind.file.valueName), "FILE") << kind.file.name;
  }
}

TEST(OutputKindsTest, HelpHasALineForEveryOptionWithItsTextAtOneColumn) {
  const std::string help = OutputOptionsHelp();
  ASSERT_EQ(help.back(), '\n');
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < help.size();) {
    const std::size_t end = help.find('\n', at);
    lines.push_back(help.substr(at, end - at));
    at = end + 1;
  }
  for (const OutputOption* option : EveryOption()) {
    const std::string head = std::string("  ") + option->name + " " + option->valueName;
    const std::string firstLine = std::string(option->help).substr(0, std::string(option->help).find('\n'));
    bool found = false;
    for (std::size_t i = 0; i < lines.size() && !found; ++i) {
      if (lines[i].rfind(head, 0) == 0) {
        found = true;
        // The text on the same line or, for a long head, on the next.
        const std::string& textLine = lines[i].size() > head.size() ? lines[i] : lines.at(i + 1);
        ASSERT_GT(textLine.size(), 18u) << textLine;
        EXPECT_EQ(textLine[17], ' ') << textLine;
        EXPECT_EQ(textLine.substr(18), firstLine) << option->name;
      }
    }
    EXPECT_TRUE(found) << option->name << " has no line in:\n" << help;
  }
}

// Put in place before End, an output's file would hold what it wrote in flight and none of its end.
TEST(RunOutputsDeathTest, NothingIsPutInPlaceBeforeItIsWritten) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out of this build";
#else
  RunOutputs outputs(RunOutline{});
  EXPECT_DEATH(outputs.Commit(), "put in place once, after End");
#endif
}

TEST(OutputKindsTest, SettingsRefuseWhatTheOutputCannotUse) {
  const OutputOption* plane = FindOutputOption("--plane");
  ASSERT_NE(plane, nullptr);
  ASSERT_TRUE(plane->check);
  EXPECT_TRUE(plane->check("xy"));
  EXPECT_TRUE(plane->check("zx"));
  for (const char* refused : {"xx", "xyz", ""}) {
    const Status checked = plane->check(refused);
    ASSERT_FALSE(checked) << refused;
    EXPECT_EQ(checked.error(), "\"" + std::string(refused) + "\" is not two different letters of x, y, z");
  }
}

}  // namespace
