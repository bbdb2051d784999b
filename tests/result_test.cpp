// A step's result: the value it made, or the problem that stopped it, and never both.
#include "sim/base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

Result<int> Halve(int n) {
  if (n % 2 != 0) {
    return Fail(std::to_string(n) + " is odd");
  }
  return n / 2;
}

Status Check(bool good) {
  if (!good) {
    return Fail("not good");
  }
  return Ok();
}

// A failure passed on through a step of another type keeps its text.
Result<std::string> Describe(int n) {
  const Result<int> half = Halve(n);
  if (!half) {
    return half.problem();
  }
  return "half is " + std::to_string(*half);
}

TEST(Result, HoldsTheValueOrTheProblem) {
  const Result<int> even = Halve(8);
  ASSERT_TRUE(even.has_value());
  EXPECT_EQ(even.value(), 4);

  const Result<int> odd = Halve(7);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error(), "7 is odd");

  EXPECT_EQ(Describe(6).value(), "half is 3");
  EXPECT_EQ(Describe(5).error(), "5 is odd");
}

TEST(Result, StatusHasNoValue) {
  EXPECT_TRUE(Check(true));
  const Status bad = Check(false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "not good");
}

TEST(Result, MovesAValueThatCannotBeCopiedOut) {
  auto make = []() -> Result<std::unique_ptr<int>> { return std::make_unique<int>(3); };
  std::unique_ptr<int> owned = make().value();
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(*owned, 3);
}

}  // namespace
