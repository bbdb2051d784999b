// The default state lines: what each applies to a status record, the error of a bad one, the
// lines of other formats left alone, and the lines written back reading as what was written.
#include "sim/formats/state_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

#include "sim/base/text_fields.h"
#include "tests/formats/text_position.h"

namespace {

int sun = 0;  // stands for the one celestial body the rows can name
const OBJHANDLE kSun = &sun;

OBJHANDLE FindBody(std::string_view name) { return name == "Sun" ? kSun : nullptr; }

constexpr const char* kConverterRefusal = "the converter's refusal";

// Stands for the world's conversion: the line's six numbers as they reached it, position first,
// so that a row shows each in its place; refuses an eccentricity of 1 or more, as the world's
// does, to show that its text is passed on.
Result<RelativeState> PlaceByElements(OBJHANDLE reference, const ElementsLine& line) {
  EXPECT_EQ(reference, kSun) << "the reference body RBODY set";
  if (line.eccentricity >= 1) {
    return Fail(kConverterRefusal);
  }
  return RelativeState{{line.semiMajorAxis, line.eccentricity, line.inclinationDegrees},
                       {line.ascendingNodeDegrees, line.argumentOfPeriapsisDegrees, line.meanAnomalyDegrees}};
}

const StateLineContext kContext{FindBody, PlaceByElements};

VESSELSTATUS2 BlankStatus() {
  VESSELSTATUS2 status;
  std::memset(&status, 0, sizeof status);
  status.version = 2;
  return status;
}

// Byte for byte, padding included: both records start as BlankStatus, all zeros, so a field the
// line should not touch shows up too.
bool SameBytes(const VESSELSTATUS2& a, const VESSELSTATUS2& b) {
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
  return std::memcmp(&a, &b, sizeof a) == 0;
}

enum class Field { None, Rbody, Rpos, Rvel, Arot, RposRvel };

constexpr const char* kSixNumbers = "ELEMENTS needs six finite numbers: a e i node argp M";

// One line each: what it sets, or the error it is.
struct StateLineCase {
  const char* name;
  const char* line;
  Field field;              ///< what a good line sets; None for an error or another format's line
  VECTOR3 value;            ///< the vector it sets
  const char* error;        ///< the error; empty for a line that is applied or left alone
  const char* at;           ///< the part of the line at fault (for a row's message)
  bool referenced = false;  ///< whether an RBODY Sun line came before it
  VECTOR3 velocity{};       ///< what it sets as the velocity, for Field::RposRvel
};

// What PlaceByElements makes of an ELEMENTS line of these numbers.
constexpr VECTOR3 kElementsPosition{7e6, 0.1, 28.5};
constexpr VECTOR3 kElementsVelocity{-40, 350, 1e3};

// A failing row is named by its name, not its bytes.
void PrintTo(const StateLineCase& row, std::ostream* out) { *out << row.name; }

const StateLineCase kCases[] = {
    {"Position", "RPOS 1 -2.5 3e8", Field::Rpos, {1, -2.5, 3e8}, "", ""},
    {"VelocityWithTabsAndSpaces", "  RVEL\t0.1   -2  7546 ", Field::Rvel, {0.1, -2, 7546}, "", ""},
    {"Angles", "AROT 0.3 -1.2 2.9", Field::Arot, {0.3, -1.2, 2.9}, "", ""},
    {"ReferenceBody", "RBODY Sun", Field::Rbody, {}, "", ""},
    {"PositionWithTwoNumbers", "RPOS 1 2", Field::None, {}, "RPOS needs three finite numbers", "RPOS"},
    {"PositionWithFourNumbers", "RPOS 1 2 3 4", Field::None, {}, "RPOS needs three finite numbers", "4"},
    {"VelocityNotANumber", "RVEL 1 x 3", Field::None, {}, "RVEL needs three finite numbers", "x"},
    {"AnglesNotFinite", "AROT 0 nan 0", Field::None, {}, "AROT needs three finite numbers", "nan"},
    {"ReferenceOfNoBody", "RBODY Vulcan", Field::None, {}, "RBODY: no celestial body named \"Vulcan\"", "Vulcan"},
    {"ReferenceWithTwoNames", "RBODY Sun Moon", Field::None, {}, "RBODY needs one body name", "Moon"},
    {"ReferenceWithNoName", "RBODY", Field::None, {}, "RBODY needs one body name", "RBODY"},
    {"AnotherFormatsLine", "TARGET Mars", Field::None, {}, "", ""},
    {"LowerCaseIsAnotherFormatsLine", "rpos 1 2 3", Field::None, {}, "", ""},
    {"Blank", "   ", Field::None, {}, "", ""},
    {"Elements", "ELEMENTS 7e6 0.1 28.5 -40 350 1e3", Field::RposRvel, kElementsPosition, "", "", true,
     kElementsVelocity},
    {"ElementsWithTabs", "ELEMENTS\t7000000 +0.1  28.5\t-4e1 350 1000 ", Field::RposRvel, kElementsPosition, "", "",
     true, kElementsVelocity},
    {"ElementsWithFiveNumbers", "ELEMENTS 7e6 0.1 28.5 -40 350", Field::None, {}, kSixNumbers, "ELEMENTS", true},
    {"ElementsWithSevenNumbers", "ELEMENTS 7e6 0.1 28.5 -40 350 1e3 0", Field::None, {}, kSixNumbers, " 0", true},
    {"ElementsWithNoNumbers", "ELEMENTS", Field::None, {}, kSixNumbers, "ELEMENTS", true},
    {"ElementsNotANumber", "ELEMENTS 7e6 0.1 i -40 350 1e3", Field::None, {}, kSixNumbers, " i", true},
    {"ElementsInDegreeNotation", "ELEMENTS 7e6 0.1 28.5deg -40 350 1e3", Field::None, {}, kSixNumbers, "deg", true},
    {"ElementsHexadecimal", "ELEMENTS 0x6acfc0 0.1 28.5 -40 350 1e3", Field::None, {}, kSixNumbers, "0x", true},
    {"ElementsNotFinite", "ELEMENTS 7e6 0.1 28.5 -40 350 nan", Field::None, {}, kSixNumbers, "nan", true},
    {"ElementsBeyondTheLargestNumber",
     "ELEMENTS 1e309 0.1 28.5 -40 350 1e3",
     Field::None,
     {},
     kSixNumbers,
     "1e309",
     true},
    {"ElementsWithoutReference",
     "ELEMENTS 7e6 0.1 28.5 -40 350 1e3",
     Field::None,
     {},
     "ELEMENTS needs a reference body: put RBODY before it",
     "ELEMENTS"},
    {"ElementsCountBeforeReference", "ELEMENTS 7e6", Field::None, {}, kSixNumbers, "ELEMENTS"},
    {"ElementsTheConverterRefuses",
     "ELEMENTS 7e6 1 28.5 -40 350 1e3",
     Field::None,
     {},
     "ELEMENTS: the converter's refusal",
     " 1 ",
     true},
    {"LowerCaseElementsIsAnotherFormatsLine", "elements 7e6 0.1 28.5 -40 350 1e3", Field::None, {}, "", ""},
};

class StateLineTest : public ::testing::TestWithParam<StateLineCase> {};

TEST_P(StateLineTest, SetsItsFieldOrNothing) {
  const StateLineCase& c = GetParam();
  VESSELSTATUS2 status = BlankStatus();
  status.rbody = c.referenced ? kSun : nullptr;
  const Status applied = ApplyStateLine(c.line, status, kContext);
  EXPECT_EQ(applied ? "" : applied.error(), c.error) << "at " << PositionOf(c.line, c.at) << " of " << Quoted(c.line);

  VESSELSTATUS2 expected = BlankStatus();
  expected.rbody = c.referenced ? kSun : nullptr;
  switch (c.field) {
    case Field::Rbody:
      expected.rbody = kSun;
      break;
    case Field::Rpos:
      expected.rpos = c.value;
      break;
    case Field::Rvel:
      expected.rvel = c.value;
      break;
    case Field::Arot:
      expected.arot = c.value;
      break;
    case Field::RposRvel:
      expected.rpos = c.value;
      expected.rvel = c.velocity;
      break;
    case Field::None:
      break;
  }
  EXPECT_TRUE(SameBytes(status, expected)) << "the record holds more or less than " << Quoted(c.line) << " sets";
}

INSTANTIATE_TEST_SUITE_P(Lines, StateLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StateLinesTest, WrittenLinesReadBackToTheSameBits) {
  const VECTOR3 rpos{-4.2e11, 0.1, -0.0};
  const VECTOR3 rvel{1e-300, 5e-324, 299792458};
  const VECTOR3 arot{3.141592653589793, -1.2, 2.9};
  const std::string sun = "Sun";
  std::string text;
  AppendStateLines(text, &sun, rpos, rvel, arot);
  EXPECT_EQ(text.rfind("RBODY Sun\nRPOS ", 0), 0u) << text;

  VESSELSTATUS2 status = BlankStatus();
  std::size_t lines = 0;
  for (std::size_t start = 0; start < text.size(); ++lines) {
    const std::size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "every line ends: " << text;
    const Status applied = ApplyStateLine(std::string_view(text).substr(start, end - start), status, kContext);
    EXPECT_TRUE(applied) << applied.error();
    start = end + 1;
  }
  EXPECT_EQ(lines, 4u);
  VESSELSTATUS2 expected = BlankStatus();
  expected.rbody = kSun;
  expected.rpos = rpos;
  expected.rvel = rvel;
  expected.arot = arot;
  EXPECT_TRUE(SameBytes(status, expected)) << text;
}

TEST(StateLinesTest, NoReferenceBodyWritesNoReferenceLine) {
  std::string text;
  AppendStateLines(text, nullptr, {1, 2, 3}, {4, 5, 6}, {0, 0, 0});
  EXPECT_EQ(text, "RPOS 1 2 3\nRVEL 4 5 6\nAROT 0 0 0\n");
}

}  // namespace
