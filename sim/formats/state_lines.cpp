/*
 * Applies single lines of a vessel's block to a status, and writes a state back as such lines. The
 * keyword selects a vector to fill, a body to look up or orbital elements to convert. Values are
 * read and checked before status is touched, which is how a failed line leaves it unchanged.
 * ELEMENTS depends on the reference body already in status, so the order of lines matters.
 */
#include "sim/formats/state_lines.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <vector>

#include "sim/base/number_format.h"
#include "sim/base/text_fields.h"
#include "sim/formats/vector_words.h"

namespace {

void AppendVectorLine(std::string& out, const char* keyword, const VECTOR3& v) {
  out += keyword;
  // The ' ' handed over here must also set the keyword off from the first number, as no space is
  // added after it.
  AppendNumbers(out, {v.x, v.y, v.z}, ' ');
  out += '\n';
}

// ELEMENTS a e i node argp M: the state about status's reference body.
Status ApplyElements(const std::vector<std::string_view>& words, VESSELSTATUS2& status,
                     const StateLineContext& context) {
  constexpr std::size_t kCount = 6;
  std::array<double, kCount> numbers{};
  // With a wrong word count the loop does not start, which keeps words[i + 1] in range; the first
  // bad number ends it.
  bool read = words.size() == kCount + 1;
  for (std::size_t i = 0; read && i < kCount; ++i) {
    const Result<double> number = ParseNumber(words[i + 1]);
    read = number.has_value();
    numbers[i] = read ? *number : 0;
  }
  if (!read) {
    return Fail("ELEMENTS needs six finite numbers: a e i node argp M");
  }
  if (status.rbody == nullptr) {
    return Fail("ELEMENTS needs a reference body: put RBODY before it");
  }
  const ElementsLine elements{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]};
  const Result<RelativeState> state = context.placeByElements(status.rbody, elements);
  if (!state) {
    return Fail("ELEMENTS: " + state.error());
  }
  status.rpos = state->position;
  status.rvel = state->velocity;
  return Ok();
}

}  // namespace

Status ApplyStateLine(std::string_view line, VESSELSTATUS2& status, const StateLineContext& context) {
  assert(context.findBody && context.placeByElements && "ways to find the reference body and to place by elements");
  const std::vector<std::string_view> words = SplitWords(line);
  if (words.empty()) {
    return Ok();
  }
  const std::string_view keyword = words[0];
  // Set only by the three vector keywords, which share the reading at the end; the other branches
  // return on their own.
  VECTOR3* target = nullptr;
  if (keyword == "RPOS") {
    target = &status.rpos;
  } else if (keyword == "RVEL") {
    target = &status.rvel;
  } else if (keyword == "AROT") {
    target = &status.arot;
  } else if (keyword == "RBODY") {
    if (words.size() != 2) {
      return Fail("RBODY needs one body name");
    }
    OBJHANDLE body = context.findBody(words[1]);
    if (body == nullptr) {
      return Fail("RBODY: no celestial body named " + Quoted(words[1]));
    }
    status.rbody = body;
    return Ok();
  } else if (keyword == "ELEMENTS") {
    return ApplyElements(words, status, context);
  } else {
    return Ok();
  }
  const Result<VECTOR3> read = ReadVector(words, 1);
  // The count is exact: "RPOS 1 2 3 4" fails although its first three numbers are good.
  if (words.size() != 4 || !read) {
    return Fail(std::string(keyword) + " needs three finite numbers");
  }
  *target = *read;
  return Ok();
}

void AppendStateLines(std::string& out, const std::string* referenceName, const VECTOR3& rpos, const VECTOR3& rvel,
                      const VECTOR3& arot) {
  // The name is written bare, so it must be a single word: ApplyStateLine accepts RBODY with
  // exactly one.
  if (referenceName != nullptr) {
    out += "RBODY ";
    out += *referenceName;
    out += '\n';
  }
  AppendVectorLine(out, "RPOS", rpos);
  AppendVectorLine(out, "RVEL", rvel);
  AppendVectorLine(out, "AROT", arot);
}
