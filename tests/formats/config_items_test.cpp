// Configuration items: "NAME = value" lines, names matched ignoring case, the first of one name
// counting, every other line a comment.
#include "sim/formats/config_items.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/formats/text_position.h"

namespace {

constexpr const char* kFile =
    "\xEF\xBB\xBF"
    "; a comment: no equals sign\n"
    "TARGET = Mars\n"
    "  Mode=  fast and loose  \r\n"
    "target = Venus\n"
    "= no name\n"
    "EMPTY =\n"
    "Equation = a = b\n"
    "Last = no line end";

struct Item {
  const char* name;
  const char* value;  ///< null: the file has no such item
};

const Item kItems[] = {
    {"TARGET", "Mars"},          // the first of two items named alike
    {"target", "Mars"},          // names match ignoring case
    {"MODE", "fast and loose"},  // spaces round the value go, a Windows line end too
    {"EMPTY", ""},
    {"Equation", "a = b"},  // the first '=' ends the name
    {"Last", "no line end"},
    {"", nullptr},  // a line with no name is no item
    {"; a comment: no equals sign", nullptr},
    {"Missing", nullptr},
};

TEST(ConfigItemsTest, EachItemHasTheValueOfItsFirstLine) {
  const ConfigItems items = ConfigItems::Parse(kFile);
  for (const Item& item : kItems) {
    const std::string* value = items.Find(item.name);
    const std::string where = PositionOf(kFile, item.name);
    if (item.value == nullptr) {
      EXPECT_EQ(value, nullptr) << "item \"" << item.name << "\" (at " << where << ") is found as " << *value;
    } else {
      ASSERT_NE(value, nullptr) << "item \"" << item.name << "\" (at " << where << ") is not found";
      EXPECT_EQ(*value, item.value) << "item \"" << item.name << "\" at " << where;
    }
  }
}

TEST(ConfigItemsTest, TheByteOrderMarkIsNotPartOfTheFirstName) {
  const ConfigItems items = ConfigItems::Parse("\xEF\xBB\xBFTARGET = Mars\n");
  ASSERT_NE(items.Find("TARGET"), nullptr);
  EXPECT_EQ(*items.Find("TARGET"), "Mars");
}

TEST(ConfigItemsTest, AnEmptyFileHasNoItem) { EXPECT_EQ(ConfigItems::Parse("").Find("TARGET"), nullptr); }

}  // namespace
