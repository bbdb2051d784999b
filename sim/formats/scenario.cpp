/*
 * Reads a scenario text line by line into a Scenario and stops at the first fault. While openBlock
 * is null, a line is an entry, which ReadEntry hands to a reader chosen by its first word. A
 * VESSEL header sets openBlock, and from then on lines are stored unread in that block until END
 * clears it. Faults that show only at the end are looked for after the last line. Words are views
 * into the text, so what the Scenario keeps is copied into strings.
 */
#include "sim/formats/scenario.h"

#include <new>
#include <set>

#include "sim/base/number_format.h"
#include "sim/base/text_fields.h"
#include "sim/formats/vector_words.h"

namespace {

// The failure of one line: "source:line: what".
class LineError {
 public:
  // Holds source by reference, so the string must outlive this object; ReadEntry passes the
  // scenario's own.
  LineError(const std::string& source, std::size_t line) : source_(source), line_(line) {}
  Problem operator()(const std::string& what) const {
    return Fail(source_ + ":" + std::to_string(line_) + ": " + what);
  }

 private:
  const std::string& source_;
  std::size_t line_;
};

// A '#' counts only as the first visible character. In "STEP 2 # slow" it is one more word, and
// the entry fails for its word count.
bool IsCommentOrBlank(std::string_view line) {
  const std::string_view trimmed = TrimSpaces(line);
  return trimmed.empty() || trimmed.front() == '#';
}

// The vector of words[first..first + 2], which must be three finite numbers.
Result<VECTOR3> VectorOf(const std::vector<std::string_view>& words, std::size_t first, const LineError& fail,
                         const char* what) {
  const Result<VECTOR3> v = ReadVector(words, first);
  if (!v) {
    return fail(std::string(what) + " must be three finite numbers");
  }
  return *v;
}

}  // namespace

// Tabs and line ends need no mention in the search, as they are control characters.
bool IsObjectName(std::string_view name) {
  return !name.empty() && name.find_first_of(", ") == std::string_view::npos && !HasControlCharacter(name);
}

namespace {

// The entries of a scenario outside the vessel blocks, one function each; a bad one fails
// naming its line.

// BODY name [x y z vx vy vz [r]] [GM gm]: a body given with numbers moves at constant velocity;
// one named alone is placed from the ephemeris, which the world checks it has.
Status ReadBody(std::vector<std::string_view> words, std::size_t lineNumber, const LineError& fail,
                std::set<std::string, std::less<>>& bodyNames, Scenario& scenario) {
  BodyEntry body{};
  body.line = lineNumber;
  // The GM pair comes off the end first, so that the counts below see only the name and its
  // numbers: "BODY Mars GM 4.28e13" shrinks from four words to the two of a body named alone.
  // Asking for four words keeps "BODY GM 5" from losing its name.
  if (words.size() >= 4 && words[words.size() - 2] == "GM") {
    const Result<double> gm = ParseNumber(words.back());
    // Zero has to be refused, because a gm of 0 in BodyEntry means that none was given.
    if (!gm || !(*gm > 0)) {
      return fail("GM must be a finite number above 0, in m^3/s^2");
    }
    body.gm = *gm;
    words.resize(words.size() - 2);
  }
  // Two words are the keyword and a name, eight add six numbers, nine add the radius.
  if (words.size() != 2 && words.size() != 8 && words.size() != 9) {
    return fail(
        "BODY needs a name and either nothing more (a solar-system body, placed from the ephemeris) or a position "
        "x y z, a velocity x y z and optionally a radius; then optionally GM and its value");
  }
  if (!IsObjectName(words[1])) {
    return fail("a body name must not contain ',' or control characters");
  }
  // The set compares names exactly, so "Mars" and "mars" count as two bodies.
  if (!bodyNames.emplace(words[1]).second) {
    return fail("a second body named " + Quoted(words[1]));
  }
  body.name = std::string(words[1]);
  if (words.size() == 2) {
    body.fromEphemeris = true;
    scenario.bodies.push_back(std::move(body));
    return Ok();
  }
  const Result<VECTOR3> position = VectorOf(words, 2, fail, "the position");
  if (!position) {
    return position.problem();
  }
  const Result<VECTOR3> velocity = VectorOf(words, 5, fail, "the velocity");
  if (!velocity) {
    return velocity.problem();
  }
  body.position = *position;
  body.velocity = *velocity;
  if (words.size() == 9) {
    const Result<double> read = ParseNumber(words[8]);
    if (!read || !(*read > 0)) {
      return fail("the radius must be a finite number of metres above 0");
    }
    body.radius = *read;
  }
  scenario.bodies.push_back(std::move(body));
  return Ok();
}

// GRAVITY on|off.
Status ReadGravity(const std::vector<std::string_view>& words, const LineError& fail, Scenario& scenario) {
  if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) {
    return fail("GRAVITY needs on or off");
  }
  scenario.gravity = words[1] == "on";
  return Ok();
}

// The header of a vessel block; the block's lines follow it in the new VesselBlock.
Result<VesselBlock*> ReadVesselHeader(const std::vector<std::string_view>& words, std::size_t lineNumber,
                                      const LineError& fail, Scenario& scenario) {
  // The first colon splits: "Ship:Class:B" is a vessel "Ship" of class "Class:B". A wrong word
  // count is treated like a missing colon.
  const std::size_t colon = words.size() == 2 ? words[1].find(':') : std::string_view::npos;
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == words[1].size()) {
    return fail("VESSEL needs name:class");
  }
  if (!IsObjectName(words[1].substr(0, colon))) {
    return fail("a vessel name must not contain ',' or control characters");
  }
  if (!IsObjectName(words[1].substr(colon + 1))) {
    return fail("a vessel class must not contain ',' or control characters");
  }
  scenario.vessels.push_back(
      VesselBlock{std::string(words[1].substr(0, colon)), std::string(words[1].substr(colon + 1)), {}, {}, lineNumber});
  // This pointer holds only until vessels grows again. That is enough, because no header is read
  // while a block is open and END drops the pointer.
  return &scenario.vessels.back();
}

// The vessel may stand further down the file, so only the form is checked here. CheckWhole looks
// for the name later and reports a miss with the line number stored here. A second FOCUS entry
// replaces the first.
Status ReadFocus(const std::vector<std::string_view>& words, std::size_t lineNumber, const LineError& fail,
                 Scenario& scenario) {
  const Result<std::uint64_t> occurrence = words.size() == 3 ? ParseCount(words[2]) : Result<std::uint64_t>(1);
  if ((words.size() != 2 && words.size() != 3) || !occurrence || *occurrence == 0) {
    return fail("FOCUS needs a vessel name and, for one of several of that name, its number from 1");
  }
  scenario.focus = std::string(words[1]);
  scenario.focusOccurrence = *occurrence;
  scenario.focusLine = lineNumber;
  return Ok();
}

// TIME, MJD or STEP: one finite number.
Status ReadTimeSetting(const std::vector<std::string_view>& words, const LineError& fail, Scenario& scenario) {
  const std::string_view keyword = words[0];
  // A wrong word count becomes a failed Result too, so one test covers both cases; the text "not
  // one word" is not shown.
  const Result<double> parsed = words.size() == 2 ? ParseNumber(words[1]) : Fail("not one word");
  if (!parsed) {
    return fail(std::string(keyword) + " needs one finite number");
  }
  const double value = *parsed;
  if (keyword == "TIME") {
    scenario.time = value;
  } else if (keyword == "MJD") {
    scenario.mjd = value;
  } else if (value > 0.0) {
    // Only STEP gets here, as ReadEntry sends no other keyword than these three. TIME and MJD may
    // be zero or negative.
    scenario.stepLength = value;
  } else {
    return fail("STEP must be a positive number of seconds");
  }
  return Ok();
}

// What only the whole file shows: a block left open, an empty world, a focus on no vessel.
Status CheckWhole(const Scenario& scenario, const VesselBlock* openBlock) {
  const std::string& source = scenario.source;
  // Blames the line of the header, since the end of the file, where the open block is noticed,
  // would not show which one it is.
  if (openBlock != nullptr) {
    return Fail(source + ":" + std::to_string(openBlock->line) + ": VESSEL block without END");
  }
  // Most likely the wrong file, or one not yet written: a run of nothing would hide that.
  if (scenario.bodies.empty() && scenario.vessels.empty()) {
    return Fail(source + ": no BODY and no VESSEL entry: an empty world, nothing to fly");
  }
  if (!scenario.focus.empty()) {
    // Counts the vessels that bear the name: "FOCUS Ship 3" with two vessels named Ship gives 2 <
    // 3 and fails.
    std::size_t named = 0;
    for (const VesselBlock& block : scenario.vessels) {
      named += block.name == scenario.focus ? 1 : 0;
    }
    if (named < scenario.focusOccurrence) {
      return Fail(source + ":" + std::to_string(scenario.focusLine) + ": FOCUS names no vessel of the scenario");
    }
  }
  return Ok();
}

// The entry of one line outside the vessel blocks; a VESSEL header opens a block.
Status ReadEntry(std::string_view line, const std::vector<std::string_view>& words, std::size_t lineNumber,
                 std::set<std::string, std::less<>>& bodyNames, VesselBlock*& openBlock, Scenario& scenario) {
  const LineError fail(scenario.source, lineNumber);
  // There is a first word, because ReadScenarioText skips blank lines before it calls this.
  const std::string_view keyword = words[0];
  if (keyword == "BODY") {
    return ReadBody(words, lineNumber, fail, bodyNames, scenario);
  }
  if (keyword == "VESSEL") {
    const Result<VesselBlock*> block = ReadVesselHeader(words, lineNumber, fail, scenario);
    if (!block) {
      return block.problem();
    }
    openBlock = *block;
    return Ok();
  }
  if (keyword == "FOCUS") {
    return ReadFocus(words, lineNumber, fail, scenario);
  }
  if (keyword == "GRAVITY") {
    return ReadGravity(words, fail, scenario);
  }
  if (keyword == "TIME" || keyword == "MJD" || keyword == "STEP") {
    return ReadTimeSetting(words, fail, scenario);
  }
  if (keyword == "STEPS") {
    const Result<std::uint64_t> steps = words.size() == 2 ? ParseCount(words[1]) : Fail("not one word");
    if (!steps) {
      return fail("STEPS needs one whole number");
    }
    scenario.steps = *steps;
    return Ok();
  }
  if (keyword == "KEYS") {
    // Taken from the raw line, since a script may contain spaces: "KEYS 1:K, 5:hold:K" keeps "1:K,
    // 5:hold:K". The keyword is the first word, so the search finds it and not a later "KEYS". The
    // script is stored here without being parsed.
    const std::size_t at = line.find("KEYS");
    scenario.keys = std::string(TrimSpaces(line.substr(at + 4)));
    scenario.keysLine = lineNumber;
    return Ok();
  }
  if (keyword == "END") {
    // The END of an open block is consumed in ReadScenarioText, so one that arrives here closes
    // nothing.
    return fail("END without a VESSEL block");
  }
  return fail("unknown entry " + Quoted(keyword) +
              " (expected BODY, VESSEL, FOCUS, TIME, MJD, STEP, STEPS, GRAVITY or KEYS)");
}

Result<Scenario> ReadScenarioText(std::string_view file, const std::string& source) {
  const std::string_view text = WithoutByteOrderMark(file);
  Scenario scenario;
  scenario.source = source;
  std::set<std::string, std::less<>> bodyNames;
  VesselBlock* openBlock = nullptr;
  std::size_t lineNumber = 0;
  LineReader lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    ++lineNumber;
    const std::vector<std::string_view> words = SplitWords(line);

    // This has to come before the comment test: inside a block, blank lines and lines starting
    // with '#' belong to the vessel and are kept.
    if (openBlock != nullptr) {
      // Words are compared, so an indented END closes the block too, while "END 1" is stored as a
      // line of it.
      if (words.size() == 1 && words[0] == "END") {
        openBlock = nullptr;
      } else {
        openBlock->lines.emplace_back(line);
        // Grows in step with lines, so that one index fits both.
        openBlock->lineNumbers.push_back(lineNumber);
      }
      continue;
    }
    if (IsCommentOrBlank(line)) {
      continue;
    }
    const Status read = ReadEntry(line, words, lineNumber, bodyNames, openBlock, scenario);
    if (!read) {
      return read.problem();
    }
  }
  const Status whole = CheckWhole(scenario, openBlock);
  if (!whole) {
    return whole.problem();
  }
  return scenario;
}

}  // namespace

// The reading is a function of its own so that its half-filled Scenario is destroyed before the
// handler builds a message. Exceptions other than bad_alloc pass through.
Result<Scenario> ParseScenario(std::string_view file, const std::string& source) {
  try {
    return ReadScenarioText(file, source);
  } catch (const std::bad_alloc&) {
    // What was read so far is given back by now: there is memory for the line again.
    return Fail(source + ": ran out of memory reading the scenario (" + CountOf(file.size(), "byte", "bytes") + ")");
  }
}
