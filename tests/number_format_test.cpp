// Numbers as the host reads and writes them: every finite decimal reads as its nearest double,
// those too small for one included; what would be infinite or is no decimal is refused.
#include "sim/base/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

struct ReadCase {
  const char* text;
  double expected;
};

TEST(ParseNumber, ReadsEveryFiniteDecimalAsItsNearestDouble) {
  const double smallest = std::numeric_limits<double>::denorm_min();
  const ReadCase cases[] = {
      {"-3", -3.0},
      {"+0.5", 0.5},
      {"1.5e11", 1.5e11},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      // Subnormals, down to the smallest and the halfway point above which a decimal rounds up to it.
      {"2.2250738585072011e-308", std::nextafter(std::numeric_limits<double>::min(), 0.0)},
      {"1e-310", 1e-310},
      {"4.9e-324", smallest},
      {"2.4703282292062328e-324", smallest},
      // Below half the smallest subnormal: a zero of the decimal's sign, as strtod reads it.
      {"2.4703282292062327e-324", 0.0},
      {"2.4e-324", 0.0},
      {"1e-330", 0.0},
      {"-1e-330", -0.0},
      {"+1e-330", 0.0},
      {"0.000001e-320", 0.0},
      {"1e-99999999999999999999", 0.0},
      {"-123456789e-400", -0.0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.text);
    double value = 7.0;
    ASSERT_TRUE(ParseNumber(c.text, value));
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(std::signbit(value), std::signbit(c.expected));
    // The C library's reader gives the same double, underflow or not.
    EXPECT_EQ(value, std::strtod(c.text, nullptr));
  }
}

TEST(ParseNumber, RefusesWhatIsNoFiniteDecimalAndLeavesTheValue) {
  const char* cases[] = {"",
                         "+",
                         "-",
                         "1e309",
                         "-1e309",
                         "1e99999999999999999999",
                         "1000000e303",
                         "inf",
                         "nan",
                         "0x10",
                         "1,5",
                         "1e",
                         "+-1",
                         "++1",
                         " 1",
                         "1 ",
                         "e5",
                         "123456789012345678901234567890e300"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    double value = 7.0;
    EXPECT_FALSE(ParseNumber(text, value));
    EXPECT_EQ(value, 7.0);
  }
}

// The shortest form the host writes (its CSV, its saved scenario) reads back exactly, down to
// the smallest subnormals and the sign of a zero.
TEST(ParseNumber, TheSmallestNumbersWrittenReadBackToThemselves) {
  for (const double value : {std::numeric_limits<double>::denorm_min(), -0.0, 1e-310, -2.5e-320}) {
    std::string written;
    AppendNumber(written, value);
    double read = 1.0;
    ASSERT_TRUE(ParseNumber(written, read)) << written;
    EXPECT_EQ(read, value);
    EXPECT_EQ(std::signbit(read), std::signbit(value));
  }
}

TEST(CountOf, TheNounFitsTheCount) {
  EXPECT_EQ(CountOf(0, "byte", "bytes"), "0 bytes");
  EXPECT_EQ(CountOf(1, "byte", "bytes"), "1 byte");
  EXPECT_EQ(CountOf(2, "entry", "entries"), "2 entries");
  EXPECT_EQ(CountOf(18446744073709551615ULL, "step", "steps"), "18446744073709551615 steps");
}

TEST(AppendNumbers, EachNumberAfterTheSeparatorInShortestForm) {
  std::string out = "RPOS";
  AppendNumbers(out, {1.0, -0.0, 0.1, 5e-324}, ' ');
  EXPECT_EQ(out, "RPOS 1 -0 0.1 5e-324");
  out = "7";
  AppendNumbers(out, {}, ',');
  EXPECT_EQ(out, "7");
  AppendNumbers(out, {299792458.0}, ',');
  EXPECT_EQ(out, "7,299792458");
}

TEST(ShortNumber, SixSignificantDigitsForPeople) {
  EXPECT_EQ(ShortNumber(299792458.0), "2.99792e+08");
  EXPECT_EQ(ShortNumber(0.5), "0.5");
  EXPECT_EQ(ShortNumber(300.0), "300");
  EXPECT_EQ(ShortNumber(-1.0 / 3.0), "-0.333333");
}

}  // namespace
