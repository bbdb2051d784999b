// Three words of a line read as a vector.
#include "sim/formats/vector_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/base/text_fields.h"

namespace {

TEST(VectorWordsTest, ThreeFiniteNumbersFromTheFirstWordGiven) {
  struct Row {
    const char* line;
    std::size_t first;
    bool read;
    VECTOR3 value;
  };
  const Row rows[] = {
      {"RPOS 1 -2.5 3e8", 1, true, {1, -2.5, 3e8}},
      {"BODY Sun 1 2 3 4 5 6", 5, true, {4, 5, 6}},
      {"1 2 3", 0, true, {1, 2, 3}},
      {"BODY Sun 1 2 3 4 5", 5, false, {}},  // one word short
      {"RPOS 1 x 3", 1, false, {}},
      {"RPOS 1 inf 3", 1, false, {}},
      {"RPOS 1 nan 3", 1, false, {}},
      {"RPOS 1e999 0 0", 1, false, {}},
      {"", 0, false, {}},
  };
  const VECTOR3 untouched{7, 8, 9};
  for (const Row& row : rows) {
    const std::vector<std::string_view> words = SplitWords(row.line);
    VECTOR3 v = untouched;
    ASSERT_EQ(ReadVector(words, row.first, v), row.read) << Quoted(row.line) << " from word " << row.first;
    const VECTOR3 expected = row.read ? row.value : untouched;
    EXPECT_EQ(v.x, expected.x) << Quoted(row.line);
    EXPECT_EQ(v.y, expected.y) << Quoted(row.line);
    EXPECT_EQ(v.z, expected.z) << Quoted(row.line);
  }
}

}  // namespace
