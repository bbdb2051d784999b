// The scenario format read into its plain structure: what each entry gives, and the one error
// line, naming the file and line, of each kind of bad entry.
#include "sim/formats/scenario.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "sim/base/text_fields.h"
#include "tests/formats/text_position.h"

namespace {

// Tests ParseScenario from text to Scenario in two ways: good texts are compared field by field,
// and a table of bad ones is compared with the exact error line. The source name given here is
// passed to each parse and comes back in Scenario::source and at the front of each error. Expected
// line numbers are mostly worked out from the input with LineAt rather than written down, so a
// text can gain lines without new numbers. The last test checks IsObjectName directly, on single
// characters at the edges of what a name may hold.
constexpr const char* kSource = "case.scn";

// A scenario with every kind of entry.
constexpr const char* kWhole =
    "# a comment, then a blank line\n"
    "\n"
    "TIME 12.5\n"
    "MJD 60000.25\n"
    "STEP 0.5\n"
    "STEPS 40\n"
    "KEYS  1:press:K, 3:hold:A  \n"
    "BODY Sun 1 2 3 4 5 6\n"
    "\tBODY   Earth 1.5e11 0 -0 0 0 29780 6.371e6\r\n"
    "BODY Mars\n"
    "BODY Moon GM 4.9e12\n"
    "BODY Vulcan 1 0 0 0 0 0 2e6 GM 3e14\n"
    "GRAVITY on\n"
    "FOCUS Pulse 2\n"
    "VESSEL Pulse:Corvane\n"
    "RPOS 1 2 3\n"
    "# kept: a block's lines go to the vessel as written\n"
    "  END of nothing\n"
    "END\n"
    "VESSEL Pulse:Other\n"
    "END\n";

// The expectations follow kWhole entry by entry, so a change to that text needs a matching change
// here.
TEST(ScenarioTest, EveryEntryIsReadIntoItsField) {
  const Result<Scenario> read = ParseScenario(kWhole, kSource);
  ASSERT_TRUE(read) << read.error();
  const Scenario& scenario = *read;
  EXPECT_EQ(scenario.source, kSource);
  // Doubles are compared exactly; 12.5, 60000.25 and 0.5 have exact binary forms, so no tolerance
  // is needed.
  EXPECT_EQ(scenario.time, 12.5);
  EXPECT_EQ(scenario.mjd, 60000.25);
  EXPECT_EQ(scenario.stepLength, 0.5);
  EXPECT_EQ(scenario.steps, 40u);
  // The blanks around the value are dropped, while the one after the comma stays: the script is
  // kept as text here, not split into events.
  EXPECT_EQ(scenario.keys, "1:press:K, 3:hold:A");
  // Six line ends come before KEYS in kWhole, so this is 7. The search takes the first match, so
  // no earlier line may contain the word.
  EXPECT_EQ(scenario.keysLine, LineAt(kWhole, std::string_view(kWhole).find("KEYS")));
  // FOCUS stands before both vessel blocks in kWhole, so its number can be checked only once the
  // later blocks are known. Two vessels are named Pulse, which makes 2 valid; with one, the same
  // entry is an error, as the row FocusBeyondTheVesselsOfThatName shows.
  EXPECT_EQ(scenario.focus, "Pulse");
  EXPECT_EQ(scenario.focusOccurrence, 2u);

  EXPECT_TRUE(scenario.gravity);
  // The five bodies cover the accepted shapes: six numbers, seven with a radius, a name alone, a
  // name with GM, and seven numbers with GM. The numbers decide fromEphemeris, not GM: Moon has a
  // GM and is still placed from the ephemeris, while Vulcan has both and is not. The count is
  // asserted first because the lines below index the vector.
  ASSERT_EQ(scenario.bodies.size(), 5u);
  EXPECT_EQ(scenario.bodies[0].name, "Sun");
  EXPECT_FALSE(scenario.bodies[0].fromEphemeris);
  EXPECT_EQ(scenario.bodies[0].gm, 0.0) << "no GM given";
  EXPECT_EQ(scenario.bodies[0].position.z, 3.0);
  EXPECT_EQ(scenario.bodies[0].velocity.x, 4.0);
  EXPECT_EQ(scenario.bodies[0].radius, 0.0) << "no radius given";
  EXPECT_EQ(scenario.bodies[1].name, "Earth");
  EXPECT_EQ(scenario.bodies[1].position.x, 1.5e11);
  // -0.0 == 0.0 holds, so EXPECT_EQ would pass even if the sign were lost; signbit tells them
  // apart.
  EXPECT_TRUE(std::signbit(scenario.bodies[1].position.z)) << "-0 keeps its sign";
  EXPECT_EQ(scenario.bodies[1].velocity.z, 29780.0);
  // The radius is the last word before a carriage return, so this also shows that the return is
  // not taken as part of the number.
  EXPECT_EQ(scenario.bodies[1].radius, 6.371e6);
  EXPECT_EQ(scenario.bodies[1].line, LineAt(kWhole, std::string_view(kWhole).find("BODY   Earth")));
  EXPECT_EQ(scenario.bodies[2].name, "Mars");
  EXPECT_TRUE(scenario.bodies[2].fromEphemeris) << "a name alone is placed from the ephemeris";
  EXPECT_EQ(scenario.bodies[2].gm, 0.0);
  EXPECT_EQ(scenario.bodies[3].name, "Moon");
  EXPECT_TRUE(scenario.bodies[3].fromEphemeris);
  EXPECT_EQ(scenario.bodies[3].gm, 4.9e12);
  EXPECT_EQ(scenario.bodies[4].name, "Vulcan");
  EXPECT_FALSE(scenario.bodies[4].fromEphemeris);
  EXPECT_EQ(scenario.bodies[4].radius, 2e6);
  EXPECT_EQ(scenario.bodies[4].gm, 3e14);

  ASSERT_EQ(scenario.vessels.size(), 2u);
  const VesselBlock& first = scenario.vessels[0];
  EXPECT_EQ(first.name, "Pulse");
  EXPECT_EQ(first.className, "Corvane");
  EXPECT_EQ(first.line, LineAt(kWhole, std::string_view(kWhole).find("VESSEL Pulse:Corvane")));
  // Inside a block the rules for the rest of the file are off: a comment line is kept and so is
  // leading space. A line that merely begins with END does not close the block, so "  END of
  // nothing" is the third line, and the bare END after it is not stored.
  ASSERT_EQ(first.lines.size(), 3u);
  EXPECT_EQ(first.lines[0], "RPOS 1 2 3");
  EXPECT_EQ(first.lines[1], "# kept: a block's lines go to the vessel as written");
  EXPECT_EQ(first.lines[2], "  END of nothing");
  ASSERT_EQ(first.lineNumbers.size(), 3u);
  EXPECT_EQ(first.lineNumbers[0], first.line + 1);
  EXPECT_EQ(first.lineNumbers[2], first.line + 3);
  EXPECT_EQ(scenario.vessels[1].className, "Other");
  // END directly after the header is a valid block with no lines.
  EXPECT_TRUE(scenario.vessels[1].lines.empty());
}

// One body is given because a scenario with neither body nor vessel is refused.
TEST(ScenarioTest, WhatIsNotGivenKeepsItsDefault) {
  const Result<Scenario> read = ParseScenario("BODY Sun 0 0 0 0 0 0\n", kSource);
  ASSERT_TRUE(read) << read.error();
  const Scenario& scenario = *read;
  // Comparing with a fresh Scenario keeps this test true if a default time or step changes; the
  // fields compared with literals below are pinned to those values.
  const Scenario defaults;
  EXPECT_EQ(scenario.time, defaults.time);
  EXPECT_EQ(scenario.mjd, defaults.mjd);
  EXPECT_EQ(scenario.stepLength, defaults.stepLength);
  EXPECT_EQ(scenario.steps, defaults.steps);
  EXPECT_EQ(scenario.keys, "");
  // Lines count from 1, so 0 can stand for no KEYS entry.
  EXPECT_EQ(scenario.keysLine, 0u);
  EXPECT_EQ(scenario.focus, "");
  EXPECT_EQ(scenario.focusOccurrence, 1u);
  EXPECT_FALSE(scenario.gravity) << "free flight unless asked";
}

TEST(ScenarioTest, AByteOrderMarkAndWindowsLineEndsAreNotPartOfTheText) {
  // A byte order mark left in place would join the first word, and STEPS would no longer be a
  // known entry. The escape \xBF ends at the S because S is not a hexadecimal digit; a text
  // starting with B or F here would be swallowed into it.
  const Result<Scenario> read = ParseScenario("\xEF\xBB\xBFSTEPS 3\r\nBODY Sun 0 0 0 0 0 0\r\n", kSource);
  ASSERT_TRUE(read) << read.error();
  const Scenario& scenario = *read;
  EXPECT_EQ(scenario.steps, 3u);
  ASSERT_EQ(scenario.bodies.size(), 1u);
  EXPECT_EQ(scenario.bodies[0].name, "Sun");
}

// One bad entry each. The error names the line that holds at, the part of the text at fault;
// a failing row shows where that is, line and column.
struct BadScenario {
  const char* name;
  const char* text;
  const char* at;     ///< the part of the text at fault; its line is the one the error names
  const char* error;  ///< the message after "case.scn:LINE: "
};

// A failing row is named by its name, not its bytes.
void PrintTo(const BadScenario& row, std::ostream* out) { *out << row.name; }

constexpr const char* kBodyUsage =
    "BODY needs a name and either nothing more (a solar-system body, placed from the ephemeris) or a position x y z, "
    "a velocity x y z and optionally a radius; then optionally GM and its value";

const BadScenario kBadScenarios[] = {
    {"BodyWithTwoWordsAfterItsName", "BODY Mars 1 2\n", "BODY", kBodyUsage},
    {"BodyGmWithoutValue", "BODY Mars GM\n", "BODY", kBodyUsage},
    {"BodyGmZero", "BODY Mars GM 0\n", "BODY", "GM must be a finite number above 0, in m^3/s^2"},
    {"BodyGmNegative", "BODY Sun 0 0 0 0 0 0 GM -1\n", "BODY", "GM must be a finite number above 0, in m^3/s^2"},
    {"BodyGmNotANumber", "BODY Sun 0 0 0 0 0 0 7e8 GM heavy\n", "BODY",
     "GM must be a finite number above 0, in m^3/s^2"},
    {"BodyGmBeforeTheNumbers", "BODY Sun GM 1 0 0 0 0 0 0\n", "BODY", kBodyUsage},
    {"GravityWithoutAWord", "BODY Sun\nGRAVITY\n", "GRAVITY", "GRAVITY needs on or off"},
    {"GravityYes", "BODY Sun\nGRAVITY yes\n", "GRAVITY", "GRAVITY needs on or off"},
    {"GravityUpperCaseOn", "BODY Sun\nGRAVITY ON\n", "GRAVITY", "GRAVITY needs on or off"},
    {"BodyWithTooFewNumbers", "BODY Sun 0 0 0 0 0\n", "BODY", kBodyUsage},
    {"BodyWithTooManyNumbers", "BODY Sun 0 0 0 0 0 0 1 2\n", "BODY", kBodyUsage},
    {"BodyRadiusZero", "BODY Sun 0 0 0 0 0 0 0\n", "BODY", "the radius must be a finite number of metres above 0"},
    {"BodyRadiusNegative", "BODY Sun 0 0 0 0 0 0 -7e8\n", "BODY",
     "the radius must be a finite number of metres above 0"},
    {"BodyRadiusNotANumber", "BODY Sun 0 0 0 0 0 0 big\n", "BODY",
     "the radius must be a finite number of metres above 0"},
    {"BodyRadiusInfinite", "BODY Sun 0 0 0 0 0 0 inf\n", "BODY",
     "the radius must be a finite number of metres above 0"},
    {"BodyPositionNotANumber", "BODY Sun 0 0 x 0 0 0\n", "x", "the position must be three finite numbers"},
    {"BodyVelocityInfinite", "BODY Sun 0 0 0 0 inf 0\n", "inf", "the velocity must be three finite numbers"},
    {"BodyNameWithAComma", "BODY Sun,Moon 0 0 0 0 0 0\n", "Sun,Moon",
     "a body name must not contain ',' or control characters"},
    {"SecondBodyOfOneName", "BODY Sun 0 0 0 0 0 0\nBODY Sun 1 0 0 0 0 0\n", "BODY Sun 1",
     "a second body named \"Sun\""},
    {"VesselWithoutClass", "VESSEL Pulse\nEND\n", "VESSEL", "VESSEL needs name:class"},
    {"VesselWithEmptyName", "VESSEL :Corvane\nEND\n", ":Corvane", "VESSEL needs name:class"},
    {"VesselWithEmptyClass", "VESSEL Pulse:\nEND\n", "Pulse:", "VESSEL needs name:class"},
    {"VesselNameWithAComma", "VESSEL a,b:Corvane\nEND\n", "a,b",
     "a vessel name must not contain ',' or control characters"},
    {"VesselClassWithAComma", "VESSEL a:b,c\nEND\n", "b,c",
     "a vessel class must not contain ',' or control characters"},
    // U+009B (CSI), a C1 control, as UTF-8: a terminal takes it for the start of a command.
    {"VesselNameWithAC1Control",
     "VESSEL a\xC2\x9B"
     "2J:Corvane\nEND\n",
     "a\xC2\x9B", "a vessel name must not contain ',' or control characters"},
    {"BodyNameWithANextLine", "BODY Sun\xC2\x85 0 0 0 0 0 0\n", "Sun\xC2\x85",
     "a body name must not contain ',' or control characters"},
    {"VesselBlockWithoutEnd", "BODY Sun 0 0 0 0 0 0\nVESSEL Pulse:Corvane\nRPOS 0 0 0\n", "VESSEL",
     "VESSEL block without END"},
    {"EndWithoutVessel", "BODY Sun 0 0 0 0 0 0\nEND\n", "END", "END without a VESSEL block"},
    {"FocusOfNoOne", "FOCUS\nBODY Sun 0 0 0 0 0 0\n", "FOCUS",
     "FOCUS needs a vessel name and, for one of several of that name, its number from 1"},
    {"FocusNumberZero", "FOCUS Pulse 0\nVESSEL Pulse:Corvane\nEND\n", "FOCUS",
     "FOCUS needs a vessel name and, for one of several of that name, its number from 1"},
    {"FocusBeyondTheVesselsOfThatName", "VESSEL Pulse:Corvane\nEND\nFOCUS Pulse 2\n", "FOCUS",
     "FOCUS names no vessel of the scenario"},
    {"TimeNotANumber", "TIME soon\nBODY Sun 0 0 0 0 0 0\n", "TIME", "TIME needs one finite number"},
    {"MjdTwoNumbers", "BODY Sun 0 0 0 0 0 0\nMJD 1 2\n", "MJD", "MJD needs one finite number"},
    {"StepZero", "STEP 0\nBODY Sun 0 0 0 0 0 0\n", "STEP", "STEP must be a positive number of seconds"},
    {"StepNegative", "STEP -1\nBODY Sun 0 0 0 0 0 0\n", "STEP", "STEP must be a positive number of seconds"},
    {"StepsNegative", "STEPS -1\nBODY Sun 0 0 0 0 0 0\n", "STEPS", "STEPS needs one whole number"},
    {"StepsFraction", "STEPS 1.5\nBODY Sun 0 0 0 0 0 0\n", "STEPS", "STEPS needs one whole number"},
    {"UnknownEntry", "BODY Sun 0 0 0 0 0 0\nPLANET Mars\n", "PLANET",
     "unknown entry \"PLANET\" (expected BODY, VESSEL, FOCUS, TIME, MJD, STEP, STEPS, GRAVITY or KEYS)"},
    {"LowerCaseEntry", "body Sun 0 0 0 0 0 0\n", "body",
     "unknown entry \"body\" (expected BODY, VESSEL, FOCUS, TIME, MJD, STEP, STEPS, GRAVITY or KEYS)"},
};

class BadScenarioTest : public ::testing::TestWithParam<BadScenario> {};

TEST_P(BadScenarioTest, IsOneErrorNamingItsLine) {
  const BadScenario& c = GetParam();
  const std::string text = c.text;
  // For GravityYes, "GRAVITY" is found at offset 9, after one line end, which gives "case.scn:2:
  // GRAVITY needs on or off".
  const std::string expected =
      std::string(kSource) + ":" + std::to_string(LineAt(text, text.find(c.at))) + ": " + c.error;
  const Result<Scenario> read = ParseScenario(text, kSource);
  // The error may be read only when there is no value, so a text that parses has to end the test
  // here.
  ASSERT_FALSE(read) << "read without an error; the fault is at " << PositionOf(text, c.at);
  EXPECT_EQ(read.error(), expected) << "the fault is at " << PositionOf(text, c.at);
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Entries, BadScenarioTest, ::testing::ValuesIn(kBadScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScenarioTest, AnEmptyWorldIsAnErrorOfTheWholeFile) {
  // The third text has valid entries, but neither puts anything in the world. No single line is at
  // fault, so the message carries the file name without a line number.
  for (const char* text : {"", "# only a comment\n\n", "STEPS 3\nKEYS 1:K\n"}) {
    const Result<Scenario> read = ParseScenario(text, kSource);
    ASSERT_FALSE(read) << "read without an error: " << text;
    EXPECT_EQ(read.error(), "case.scn: no BODY and no VESSEL entry: an empty world, nothing to fly");
  }
}

TEST(ScenarioTest, ObjectNamesHoldNoSeparatorOrControlCharacter) {
  struct Name {
    const char* text;
    bool allowed;
  };
  // Controls are judged as UTF-8 characters, not bytes: C2 9B is refused, yet C3 9B is a letter
  // with the same second byte, and "Ü" also has a second byte between 80 and 9F. One literal is
  // split before "0m" because a hexadecimal escape takes every hexadecimal digit after it, and the
  // 0 would be read into \x9B.
  const Name names[] = {{"Sun", true},
                        {"Pellum-2", true},
                        {"Ü", true},
                        {"", false},
                        {"a b", false},
                        {"a,b", false},
                        {"a\tb", false},
                        {"a\x7F", false},
                        {"\x1B[0m", false},
                        // C1 controls (U+009B, CSI; U+0085, NEL; U+0080 and U+009F, the ends), and
                        // the characters just past them, which are not controls.
                        {"a\xC2\x9B"
                         "0m",
                         false},
                        {"a\xC2\x85", false},
                        {"\xC2\x80", false},
                        {"\xC2\x9F", false},
                        {"\xC2\xA0", true},
                        {"\xC3\x9B", true}};
  for (const Name& name : names) {
    EXPECT_EQ(IsObjectName(name.text), name.allowed) << Quoted(name.text);
  }
}

}  // namespace
