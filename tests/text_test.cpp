// Text without the heap: views, the fixed buffer that never overruns, numbers.
#include "binding/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Str(binding::TextView view) { return std::string(view.data, view.size); }

TEST(Text, ViewsCompareByTheirCharacters) {
  EXPECT_TRUE(binding::SameText(binding::ViewOf("abc"), binding::TextView{"abcdef", 3}));
  EXPECT_FALSE(binding::SameText(binding::ViewOf("abc"), binding::ViewOf("abd")));
  EXPECT_FALSE(binding::SameText(binding::ViewOf("abc"), binding::ViewOf("ab")));
  EXPECT_EQ(binding::ViewOf(nullptr).size, 0U);
  EXPECT_TRUE(binding::StartsWith(binding::ViewOf("?SetSize@VESSEL@@"), binding::ViewOf("?SetSize@")));
  EXPECT_FALSE(binding::StartsWith(binding::ViewOf("?Set"), binding::ViewOf("?SetSize@")));
}

TEST(Text, FixedTextKeepsWhatFitsAndMarksACut) {
  struct Case {
    const char* what;
    std::size_t capacity;
    const char* pieces[3];
    const char* expected;
    bool truncated;
  };
  const Case cases[] = {
      {"fits", 16, {"abc", "def", nullptr}, "abcdef", false},
      {"fills exactly", 7, {"abc", "def", nullptr}, "abcdef", false},
      // Two thirds of the room (capacity less the terminator and "...") for the start, the rest
      // for the end.
      {"one over", 7, {"abc", "defg", nullptr}, "ab...g", true},
      {"cut inside a piece", 10, {"abcdefghijklmnop", nullptr, nullptr}, "abcd...op", true},
      {"the end follows the cut", 8, {"abcdefgh", "ij", "kl"}, "ab...kl", true},
      {"the end of many pieces", 13, {"start of it:", "1234567890", "and its end"}, "start ...end", true},
      {"smallest buffer", 4, {"abcd", nullptr, nullptr}, "...", true},
      {"a line naming a file, and what is wrong at the end",
       40,
       {"Modules/Corvane.dll: needs ", "?a@@YAXXZ, ?b@@YAXXZ, ?c@@YAXXZ, ?d@@YAXXZ, ", "and ?last@@YAXXZ"},
       "Modules/Corvane.dll: nee...?last@@YAXXZ",
       true},
  };
  for (const Case& c : cases) {
    std::string buffer(c.capacity + 8, '#');  // guard bytes after the capacity
    binding::FixedText text(buffer.data(), c.capacity);
    for (const char* piece : c.pieces) {
      if (piece != nullptr) {
        text.Write(piece);
      }
    }
    EXPECT_EQ(Str(text.View()), c.expected) << c.what;
    EXPECT_STREQ(text.CString(), c.expected) << c.what;
    EXPECT_EQ(text.Truncated(), c.truncated) << c.what;
    EXPECT_EQ(buffer.substr(c.capacity), std::string(8, '#')) << c.what << ": wrote past its capacity";
  }
}

// Fewer than 4 bytes leave no room for "..." and its terminator, and the arithmetic of a cut
// would wrap: the caller's error, stopped where assertions are on.
TEST(TextDeathTest, AFixedTextOfFewerThanFourBytesIsACallersError) {
#if defined(NDEBUG)
  GTEST_SKIP() << "assertions are off in this build";
#else
  char buffer[4];
  EXPECT_DEATH(binding::FixedText(buffer, 3), "capacity >= 4");
  EXPECT_DEATH(binding::FixedText(nullptr, 16), "buffer != nullptr");
#endif
}

#if defined(CORVANE_MSVC_COMPILE)
// The same assertion in the freestanding build in Microsoft's ABI, through the module's own
// <cassert> (module/msvc/include): a trap instruction where assertions are on, nothing with
// NDEBUG (the module's release build).
TEST(Text, AssertionsTrapInTheFreestandingBuildUnlessNdebug) {
  for (const bool ndebug : {false, true}) {
    const std::string listing = testing::TempDir() + (ndebug ? "text_ndebug.asm" : "text_assert.asm");
    const std::string command = std::string(CORVANE_MSVC_COMPILE) + (ndebug ? " /DNDEBUG" : "") + " /FA /Fa" + listing +
                                " /Fo" + testing::TempDir() + "text_freestanding.obj -- " + CORVANE_SOURCE_DIR +
                                "/binding/text.cpp";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream file(listing);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str().find("ud2") != std::string::npos, !ndebug) << (ndebug ? "with" : "without") << " NDEBUG";
  }
}
#endif

TEST(Text, NumbersInDecimal) {
  char buffer[64];
  binding::FixedText text(buffer, sizeof buffer);
  text.WriteNumber(0);
  text.Write(" ");
  text.WriteNumber(65);
  text.Write(" ");
  text.WriteNumber(4294967295UL);
  EXPECT_STREQ(text.CString(), "0 65 4294967295");
  text.Clear();
  EXPECT_STREQ(text.CString(), "");
}

}  // namespace
