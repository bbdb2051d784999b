// HostProvides: a bound function is there, a null one (an optional function's empty slot) is not,
// for free functions and members alike, and the compiler cannot fold the test away.
#include "simulator_api/optional_functions.h"

#include <gtest/gtest.h>

namespace {

int Twice(int value) { return 2 * value; }

struct Thing {
  int Value() const { return 7; }
};

// A mark names a host function that the list has as optional; any other does not compile.
OAPI_OPTIONAL(oapiGetGlobalVel, "the test does without");

// The names a mark may take: the list's optional functions, a member qualified by its class.
static_assert(oapi_optional::IsOptionalHostFunction("oapiGetGlobalVel"), "free, optional");
static_assert(oapi_optional::IsOptionalHostFunction("oapiCloseFile"), "free, optional");
static_assert(oapi_optional::IsOptionalHostFunction("VESSEL::DefSetStateEx"), "a member, optional");
static_assert(!oapi_optional::IsOptionalHostFunction("DefSetStateEx"), "a member needs its class");
static_assert(!oapi_optional::IsOptionalHostFunction("oapiGetGlobalPos"), "required");
static_assert(!oapi_optional::IsOptionalHostFunction("VESSEL::SetSize"), "required");
static_assert(!oapi_optional::IsOptionalHostFunction("oapiGetGlobalVe"), "a name must match whole");
static_assert(!oapi_optional::IsOptionalHostFunction("Twice"), "not a host function");

TEST(OptionalFunctions, ABoundFunctionIsThereANullOneIsNot) {
  EXPECT_TRUE(HostProvides(&Twice));
  int (*absent)(int) = nullptr;
  EXPECT_FALSE(HostProvides(absent));
  EXPECT_TRUE(HostProvides(&Thing::Value));
  int (Thing::*absentMember)() const = nullptr;
  EXPECT_FALSE(HostProvides(absentMember));
}

}  // namespace
