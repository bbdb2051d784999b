#include "sim/formats/state_lines.h"

#include <cassert>
#include <vector>

#include "sim/base/number_format.h"
#include "sim/base/text_fields.h"
#include "sim/formats/vector_words.h"

namespace {

void AppendVectorLine(std::string& out, const char* keyword, const VECTOR3& v) {
  out += keyword;
  AppendNumbers(out, {v.x, v.y, v.z}, ' ');
  out += '\n';
}

}  // namespace

Status ApplyStateLine(std::string_view line, VESSELSTATUS2& status,
                      const std::function<OBJHANDLE(std::string_view)>& findBody) {
  assert(findBody && "a way to find the reference body");
  const std::vector<std::string_view> words = SplitWords(line);
  if (words.empty()) {
    return Ok();
  }
  const std::string_view keyword = words[0];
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
    OBJHANDLE body = findBody(words[1]);
    if (body == nullptr) {
      return Fail("RBODY: no celestial body named " + Quoted(words[1]));
    }
    status.rbody = body;
    return Ok();
  } else {
    return Ok();
  }
  const Result<VECTOR3> read = ReadVector(words, 1);
  if (words.size() != 4 || !read) {
    return Fail(std::string(keyword) + " needs three finite numbers");
  }
  *target = *read;
  return Ok();
}

void AppendStateLines(std::string& out, const std::string* referenceName, const VECTOR3& rpos, const VECTOR3& rvel,
                      const VECTOR3& arot) {
  if (referenceName != nullptr) {
    out += "RBODY ";
    out += *referenceName;
    out += '\n';
  }
  AppendVectorLine(out, "RPOS", rpos);
  AppendVectorLine(out, "RVEL", rvel);
  AppendVectorLine(out, "AROT", arot);
}
