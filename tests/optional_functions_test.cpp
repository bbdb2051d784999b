// HostProvides: a bound function is there, a null one (an optional function's empty slot) is not,
// for free functions and members alike, and the compiler cannot fold the test away.
#include "simulator_api/optional_functions.h"

#include <gtest/gtest.h>

namespace {

int Twice(int value) { return 2 * value; }

struct Thing {
  int Value() const { return 7; }
};

OAPI_OPTIONAL(Twice, "the test does without");

TEST(OptionalFunctions, ABoundFunctionIsThereANullOneIsNot) {
  EXPECT_TRUE(HostProvides(&Twice));
  int (*absent)(int) = nullptr;
  EXPECT_FALSE(HostProvides(absent));
  EXPECT_TRUE(HostProvides(&Thing::Value));
  int (Thing::*absentMember)() const = nullptr;
  EXPECT_FALSE(HostProvides(absentMember));
}

}  // namespace
