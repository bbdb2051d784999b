// The module's lists of its host functions: every way a ".hostfns" list can be damaged is told
// apart, a whole one is read back name by name, and ".hostopt" entries are read past padding.
#include "binding/module_lists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding/hosted.h"

namespace {

using binding::View;

// Lays the count out as four bytes, lowest first, by shifts rather than by copying the integer, so
// the section's bytes are the same whatever the byte order of the machine running the tests.
// Count(3) gives 03 00 00 00.
std::string Count(unsigned count) {
  std::string bytes(4, '\0');
  for (unsigned i = 0; i < 4; ++i) {
    bytes[i] = static_cast<char>((count >> (8 * i)) & 0xFF);
  }
  return bytes;
}

TEST(ModuleLists, AWholeNeedListReadsBackNameByName) {
  // The lengths are passed explicitly because a std::string made from the literal alone would stop
  // at the first null. Three names of 9 characters with their nulls take 30 bytes, and the empty
  // name that ends the list is the 31st. The five zeros after it stand for section padding, which
  // the reader must accept.
  const std::string section = Count(3) + std::string("?A@@YAXXZ\0?B@@YAXXZ\0?C@@YAXXZ\0\0", 31) + std::string(5, '\0');
  binding::NeedList list;
  std::size_t index = 99;
  ASSERT_EQ(binding::ReadNeedList(View(section), list, index), binding::ListProblem::None);
  ASSERT_EQ(list.count, 3U);
  std::size_t cursor = 0;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < list.count; ++i) {
    const binding::TextView name = binding::NextNeed(list, cursor);
    names.emplace_back(name.data, name.size);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"?A@@YAXXZ", "?B@@YAXXZ", "?C@@YAXXZ"}));
  // The cursor now stands after the third name, so this is a fourth call on a list of three.
  EXPECT_EQ(binding::NextNeed(list, cursor).size, 0U);  // past the end: nothing, no read beyond
}

TEST(ModuleLists, EachDamageOfANeedListIsNamed) {
  using binding::ListProblem;
  struct Case {
    const char* what;
    std::string section;
    ListProblem problem;
    std::size_t index;
  };
  // The index is the zero-based position of the name where reading stopped. With a count of 3 and
  // "?A" followed by zeros, name 0 is whole and name 1 is empty, so the fault is EmptyName at 1.
  // With a count of 1, a second name stands where the end should be, which is NoEnd at 1. Zeros
  // after the end are padding, but the 'x' behind them makes TrailingBytes.
  const Case cases[] = {
      {"empty", "", ListProblem::NoCount, 0},
      {"three bytes", std::string(3, '\0'), ListProblem::NoCount, 0},
      {"an empty list", Count(0) + std::string(1, '\0'), ListProblem::None, 0},
      {"no end at all", Count(0), ListProblem::Unterminated, 0},
      {"cut short after the first of three", Count(3) + std::string("?A\0\0\0\0\0\0", 8), ListProblem::EmptyName, 1},
      {"a name running to the end", Count(2) + std::string("?A\0?B", 5), ListProblem::Unterminated, 1},
      {"more names than the count", Count(1) + std::string("?A\0?B\0\0", 7), ListProblem::NoEnd, 1},
      {"bytes after the end", Count(1) + std::string("?A\0\0\0x", 6), ListProblem::TrailingBytes, 1},
      {"a count no section could hold", Count(0xFFFFFFFFU) + std::string("?A\0\0", 4), ListProblem::TooManyNames, 0},
  };
  for (const Case& c : cases) {
    binding::NeedList list;
    // No row expects 99, so a damaged row whose index is 0 passes only if the reader really writes
    // it.
    std::size_t index = 99;
    EXPECT_EQ(binding::ReadNeedList(View(c.section), list, index), c.problem) << c.what;
    // The index has a meaning only when there is a fault. The count must then be 0, so a caller
    // that loops up to list.count takes no names from a damaged list.
    if (c.problem != ListProblem::None) {
      EXPECT_EQ(index, c.index) << c.what;
      EXPECT_EQ(list.count, 0U) << c.what;
    }
    EXPECT_STRNE(binding::DescribeListProblem(c.problem), "") << c.what;
  }
}

// The list as the start-up takes it, against the count it was built with (".hostcnt"); a
// section that is not there has no bytes at all (a null view).
TEST(ModuleLists, TheListMustBeTheOneTheModuleWasBuiltWith) {
  using binding::ListProblem;
  // The strings are named locals, not temporaries inside the rows, because a TextView is a pointer
  // and a size and the bytes must still be there when the loop reads them.
  const std::string twoNames = Count(2) + std::string("?A@@YAXXZ\0?B@@YAXXZ\0\0", 21);
  // Ten zeros of padding bring this section to 25 bytes, the same size as twoNames. It is a whole
  // list in itself, so only the comparison with the built count can show that a name is gone.
  const std::string oneName = Count(1) + std::string("?A@@YAXXZ\0\0", 11) + std::string(10, '\0');
  const std::string builtTwo = Count(2) + std::string(12, '\0');
  // Four bytes of count and eight of the nine characters of the first name: no null follows, so
  // the list is unterminated.
  const std::string cutList = twoNames.substr(0, 12);
  const std::string cutCount = builtTwo.substr(0, 3);
  const binding::TextView none{};
  struct Case {
    const char* what;
    binding::TextView hostfns;
    binding::TextView hostcnt;
    ListProblem problem;
    std::size_t count;
  };
  // Both sections absent is a valid module with nothing to bind, while one without the other is a
  // fault. The last row fixes the order of the checks: damage in the list is reported before its
  // count is compared with the built one.
  const Case cases[] = {
      {"the list of the build", View(twoNames), View(builtTwo), ListProblem::None, 2},
      {"neither section: no binding at load time", none, none, ListProblem::None, 0},
      {"one name fewer, its count to match", View(oneName), View(builtTwo), ListProblem::OtherCount, 0},
      {"the list's section renamed", none, View(builtTwo), ListProblem::NoList, 0},
      {"the count's section renamed", View(twoNames), none, ListProblem::NoBuiltCount, 0},
      {"a count of three bytes", View(twoNames), View(cutCount), ListProblem::NoBuiltCount, 0},
      {"a damaged list is named as such", View(cutList), View(builtTwo), ListProblem::Unterminated, 0},
  };
  for (const Case& c : cases) {
    binding::NeedList list;
    std::size_t index = 0;
    EXPECT_EQ(binding::ReadBuiltNeedList(c.hostfns, c.hostcnt, list, index), c.problem) << c.what;
    // A list that is whole but refused, as in the OtherCount row, must also come back with a count
    // of 0.
    EXPECT_EQ(list.count, c.count) << c.what;
    EXPECT_STRNE(binding::DescribeListProblem(c.problem), "") << c.what;
  }
}

TEST(ModuleLists, ASectionLargerThanAnyListIsRefusedUnread) {
  // Its bytes are not read: a view of the right size over a smaller buffer would show a read.
  const std::string small = Count(0) + std::string(1, '\0');
  // The five real bytes would read as a whole, empty list, so the refusal can come only from the
  // size the view claims. That size is one byte over the limit, the smallest that must be refused.
  binding::NeedList list;
  std::size_t index = 0;
  const binding::TextView huge{small.data(), binding::kMaxNeedListBytes + 1};
  EXPECT_EQ(binding::ReadNeedList(huge, list, index), binding::ListProblem::TooLarge);
  EXPECT_EQ(list.count, 0U);
}

TEST(ModuleLists, OptionalEntriesReadPastThePadding) {
  // An entry is a pair of null-terminated texts, the function's name and what the module does
  // instead. Of the four nulls after "frame" the first ends the text and the other three are
  // padding, as is the one at the very start. The 60 bytes end with the null of the last text.
  const std::string section = std::string("\0oapiGetGlobalVel\0keeps the frame\0\0\0\0VESSEL::X\0does without\0", 60);
  std::size_t cursor = 0;
  binding::TextView name;
  binding::TextView instead;
  binding::ListProblem problem = binding::ListProblem::None;
  std::vector<std::string> read;
  while (binding::NextOptional(View(section), cursor, name, instead, problem)) {
    read.push_back(std::string(name.data, name.size) + "|" + std::string(instead.data, instead.size));
  }
  // NextOptional returns false both at the end and on damage, so a caller has to look at the
  // problem after the loop to tell the two apart.
  EXPECT_EQ(problem, binding::ListProblem::None);
  EXPECT_EQ(read, (std::vector<std::string>{"oapiGetGlobalVel|keeps the frame", "VESSEL::X|does without"}));

  // The first cut lacks the null after the name. The second has a whole name but no null after its
  // text, and must not be handed out as half an entry.
  for (const std::string& cut : {std::string("\0name", 5), std::string("\0name\0text", 10)}) {
    cursor = 0;
    EXPECT_FALSE(binding::NextOptional(View(cut), cursor, name, instead, problem));
    EXPECT_EQ(problem, binding::ListProblem::Unterminated);
  }
}

}  // namespace
