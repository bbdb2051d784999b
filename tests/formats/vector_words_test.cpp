// Three words of a line read as a vector.
#include "sim/formats/vector_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/base/text_fields.h"

namespace {

// Runs ReadVector on lines split by SplitWords, starting at a given word, and checks either the
// three numbers or which of two errors comes back: too few words, or a word that is not a finite
// number.
TEST(VectorWordsTest, ThreeFiniteNumbersFromTheFirstWordGiven) {
  struct Row {
    const char* line;
    std::size_t first;
    const char* problem;  // empty: read as value
    VECTOR3 value;
  };
  // Words count from 0 with the keyword included, so in the BODY rows word 5 is the "4". 1e999 is
  // beyond the largest double and is refused just as inf is.
  const Row rows[] = {
      {"RPOS 1 -2.5 3e8", 1, "", {1, -2.5, 3e8}},
      {"BODY Sun 1 2 3 4 5 6", 5, "", {4, 5, 6}},
      {"1 2 3", 0, "", {1, 2, 3}},
      {"BODY Sun 1 2 3 4 5", 5, "not three numbers", {}},  // one word short
      {"RPOS 1 x 3", 1, "not three finite numbers", {}},
      {"RPOS 1 inf 3", 1, "not three finite numbers", {}},
      {"RPOS 1 nan 3", 1, "not three finite numbers", {}},
      {"RPOS 1e999 0 0", 1, "not three finite numbers", {}},
      {"", 0, "not three numbers", {}},
  };
  for (const Row& row : rows) {
    const std::vector<std::string_view> words = SplitWords(row.line);
    const Result<VECTOR3> v = ReadVector(words, row.first);
    if (*row.problem != '\0') {
      ASSERT_FALSE(v.has_value()) << Quoted(row.line) << " from word " << row.first;
      EXPECT_EQ(v.error(), row.problem) << Quoted(row.line);
      // A refused row has no vector to compare, so the checks below must be skipped.
      continue;
    }
    ASSERT_TRUE(v.has_value()) << Quoted(row.line) << " from word " << row.first << ": " << v.error();
    EXPECT_EQ(v->x, row.value.x) << Quoted(row.line);
    EXPECT_EQ(v->y, row.value.y) << Quoted(row.line);
    EXPECT_EQ(v->z, row.value.z) << Quoted(row.line);
  }
}

}  // namespace
