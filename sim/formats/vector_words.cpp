/*
 * Turns three consecutive words into a vector, checking the count before touching a word and all
 * three results before using one.
 */
#include "sim/formats/vector_words.h"

#include "sim/base/number_format.h"

Result<VECTOR3> ReadVector(const std::vector<std::string_view>& words, std::size_t first) {
  // With first at 2, five words are enough and four fail; words beyond the three are ignored.
  if (words.size() < first + 3) {
    return Fail("not three numbers");
  }
  const Result<double> x = ParseNumber(words[first]);
  const Result<double> y = ParseNumber(words[first + 1]);
  const Result<double> z = ParseNumber(words[first + 2]);
  if (!x || !y || !z) {
    return Fail("not three finite numbers");
  }
  return VECTOR3{*x, *y, *z};
}
