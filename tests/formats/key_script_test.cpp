// The key script: the events each item makes, their order, and the one error line naming the
// item of each kind of bad item.
#include "sim/formats/key_script.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "sim/base/text_fields.h"
#include "simulator_api/vessel_api.h"
#include "tests/formats/text_position.h"

namespace {

constexpr DWORD kKeyA = 0x1E;

std::string Shown(const std::vector<KeyEvent>& events) {
  std::string text;
  for (const KeyEvent& event : events) {
    text += std::to_string(event.step) + ":" + std::to_string(event.key) + (event.down ? " down; " : " up; ");
  }
  return text;
}

struct GoodScript {
  const char* name;
  const char* script;
  std::vector<KeyEvent> events;
};

// A failing row is named by its name, not its bytes.
void PrintTo(const GoodScript& row, std::ostream* out) { *out << row.name; }

const GoodScript kGoodScripts[] = {
    {"Empty", "", {}},
    {"OnlySeparators", " , ,, ", {}},
    {"PressIsDownThenUp", "1:press:K", {{1, kKeyK, true}, {1, kKeyK, false}}},
    {"NoActionIsAPress", "2:K", {{2, kKeyK, true}, {2, kKeyK, false}}},
    {"HoldIsDown", "5:hold:K", {{5, kKeyK, true}}},
    {"ReleaseIsUp", "9:release:K", {{9, kKeyK, false}}},
    {"KeyNamesIgnoreCase", "1:hold:k,1:release:SpAcE", {{1, kKeyK, true}, {1, 0x39, false}}},
    {"KeyByCode", "3:hold:0x25,3:hold:0XfF", {{3, kKeyK, true}, {3, 0xFF, true}}},
    {"OrderedByStepAndWithinOneAsWritten",
     "4:hold:A 1:hold:K,4:release:K 1:release:A",
     {{1, kKeyK, true}, {1, kKeyA, false}, {4, kKeyA, true}, {4, kKeyK, false}}},
};

class GoodScriptTest : public ::testing::TestWithParam<GoodScript> {};

TEST_P(GoodScriptTest, MakesItsEvents) {
  const GoodScript& c = GetParam();
  const Result<std::vector<KeyEvent>> events = ParseKeyScript(c.script);
  ASSERT_TRUE(events) << events.error();
  EXPECT_EQ(Shown(*events), Shown(c.events)) << Quoted(c.script);
}

INSTANTIATE_TEST_SUITE_P(Scripts, GoodScriptTest, ::testing::ValuesIn(kGoodScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// One bad item each, among good ones: the error names the item, shown here with its column.
struct BadScript {
  const char* name;
  const char* script;
  const char* item;  ///< the item at fault, as the error quotes it
  const char* why;
};

// A failing row is named by its name, not its bytes.
void PrintTo(const BadScript& row, std::ostream* out) { *out << row.name; }

const BadScript kBadScripts[] = {
    {"StepZero", "1:K,0:press:K", "0:press:K", "the step must be a whole number from 1"},
    {"StepNotANumber", "one:press:K", "one:press:K", "the step must be a whole number from 1"},
    {"StepNegative", "-1:K", "-1:K", "the step must be a whole number from 1"},
    {"NoKey", "1:K 7", "7", "expected STEP:ACTION:KEY or STEP:KEY"},
    {"FourParts", "1:press:K:K", "1:press:K:K", "expected STEP:ACTION:KEY or STEP:KEY"},
    {"UnknownAction", "1:push:K", "1:push:K", "unknown action \"push\" (use press, hold or release)"},
    {"UnknownKey", "1:press:F13", "1:press:F13", "unknown key \"F13\" (use a letter, a digit or 0xNN)"},
    {"CodeBeyondTheTable", "1:0x100", "1:0x100", "unknown key \"0x100\" (use a letter, a digit or 0xNN)"},
    {"EmptyKey", "1:press:", "1:press:", "unknown key \"\" (use a letter, a digit or 0xNN)"},
};

class BadScriptTest : public ::testing::TestWithParam<BadScript> {};

TEST_P(BadScriptTest, IsOneErrorNamingItsItem) {
  const BadScript& c = GetParam();
  const std::string expected = std::string("key event \"") + c.item + "\": " + c.why;
  const Result<std::vector<KeyEvent>> events = ParseKeyScript(c.script);
  ASSERT_FALSE(events) << "read without an error; the fault is at column " << PositionOf(c.script, c.item);
  EXPECT_EQ(events.error(), expected) << "the fault is at " << PositionOf(c.script, c.item);
}

INSTANTIATE_TEST_SUITE_P(Items, BadScriptTest, ::testing::ValuesIn(kBadScripts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
