// Numbers as the host reads and writes them: every finite decimal reads as its nearest double,
// those too small for one included; what would be infinite or is no decimal is refused.
#include "sim/base/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

struct ReadCase {
  const char* text;
  double expected;
};

// The rows sit close to the rounding limits. 2.2250738585072011e-308 is just under the midpoint
// between the largest subnormal and the smallest normal number, so it rounds down. Half the
// smallest subnormal is about 2.47032822920623272e-324, so a last digit of 8 rounds up to that
// subnormal and a 7 gives zero.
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
    const Result<double> read = ParseNumber(c.text);
    ASSERT_TRUE(read.has_value());
    const double value = *read;
    EXPECT_EQ(value, c.expected);
    // -0.0 == 0.0 is true, so the comparison above cannot see a lost sign; the row "-1e-330"
    // depends on this one.
    EXPECT_EQ(std::signbit(value), std::signbit(c.expected));
    // The C library's reader gives the same double, underflow or not.
    EXPECT_EQ(value, std::strtod(c.text, nullptr));
  }
}

TEST(ParseNumber, RefusesWhatIsNoFiniteDecimalSayingWhy) {
  struct RefusedCase {
    const char* text;
    const char* problem;
  };
  // Overflow is judged on the whole value, not on the exponent: 1000000e303 is 1e309 and is
  // refused although 1e303 would fit. A number too large and a spelled-out "inf" get different
  // messages. One leading sign is allowed, a second is not, and spaces are not trimmed.
  const RefusedCase cases[] = {{"", "not a number"},
                               {"+", "not a number"},
                               {"-", "not a number"},
                               {"1e309", "beyond the largest number"},
                               {"-1e309", "beyond the largest number"},
                               {"1e99999999999999999999", "beyond the largest number"},
                               {"1000000e303", "beyond the largest number"},
                               {"inf", "not a finite number"},
                               {"-inf", "not a finite number"},
                               {"nan", "not a finite number"},
                               {"0x10", "not a number"},
                               {"1,5", "not a number"},
                               {"1e", "not a number"},
                               {"+-1", "not a number"},
                               {"++1", "not a number"},
                               {" 1", "not a number"},
                               {"1 ", "not a number"},
                               {"e5", "not a number"},
                               {"123456789012345678901234567890e300", "beyond the largest number"}};
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<double> read = ParseNumber(c.text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), c.problem);
  }
}

// Stricter than ParseNumber: digits only, so even "+1" is refused. Leading zeros do not mean
// octal, and "007" is 7. The largest value is 2^64 - 1, and one more must be refused rather than
// wrap round to 0.
TEST(ParseCount, ReadsWholeNumbersUpToTheLargestAndSaysWhyItRefuses) {
  struct CountCase {
    const char* text;
    std::uint64_t expected;  // when problem is empty
    const char* problem;
  };
  const CountCase cases[] = {{"0", 0, ""},
                             {"007", 7, ""},
                             {"18446744073709551615", 18446744073709551615ULL, ""},
                             {"18446744073709551616", 0, "beyond the largest whole number"},
                             {"99999999999999999999999", 0, "beyond the largest whole number"},
                             {"", 0, "not a whole number"},
                             {"-1", 0, "not a whole number"},
                             {"+1", 0, "not a whole number"},
                             {"1.5", 0, "not a whole number"},
                             {"1e3", 0, "not a whole number"},
                             {" 1", 0, "not a whole number"},
                             {"1 ", 0, "not a whole number"},
                             {"0x10", 0, "not a whole number"}};
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Result<std::uint64_t> read = ParseCount(c.text);
    // An empty problem marks a row that must be read; in the other rows the expected value is not
    // looked at.
    if (*c.problem == '\0') {
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(*read, c.expected);
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error(), c.problem);
    }
  }
}

// The shortest form the host writes (its CSV, its saved scenario) reads back exactly, down to
// the smallest subnormals and the sign of a zero.
TEST(ParseNumber, TheSmallestNumbersWrittenReadBackToThemselves) {
  // These values are where a writer or reader that flushes subnormals to zero, or drops the sign
  // of a zero, would fail. -2.5e-320 is only about 5060 times the smallest subnormal, so it holds
  // few significant bits.
  for (const double value : {std::numeric_limits<double>::denorm_min(), -0.0, 1e-310, -2.5e-320}) {
    std::string written;
    AppendNumber(written, value);
    const Result<double> parsed = ParseNumber(written);
    ASSERT_TRUE(parsed.has_value()) << written;
    const double read = *parsed;
    EXPECT_EQ(read, value);
    EXPECT_EQ(std::signbit(read), std::signbit(value));
  }
}

// Only 1 takes the singular; 0 takes the plural. The last row is the largest 64-bit count, which
// must not turn negative or be rounded on its way to text.
TEST(CountOf, TheNounFitsTheCount) {
  EXPECT_EQ(CountOf(0, "byte", "bytes"), "0 bytes");
  EXPECT_EQ(CountOf(1, "byte", "bytes"), "1 byte");
  EXPECT_EQ(CountOf(2, "entry", "entries"), "2 entries");
  EXPECT_EQ(CountOf(18446744073709551615ULL, "step", "steps"), "18446744073709551615 steps");
}

// The separator goes before each number, the first included, so the text already in the string
// acts as the first field. An empty list therefore adds nothing, not even a trailing comma.
// Shortest form means the fewest digits that read back to the same double: 5e-324 is enough for
// the smallest subnormal, about 4.94e-324.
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

// Rounding to six digits loses information: 299792458 becomes 2.99792e+08, which reads back as
// 299792000. Text that has to be read back exactly needs AppendNumber instead. Trailing zeros are
// dropped, so 300.0 is "300".
TEST(ShortNumber, SixSignificantDigitsForPeople) {
  EXPECT_EQ(ShortNumber(299792458.0), "2.99792e+08");
  EXPECT_EQ(ShortNumber(0.5), "0.5");
  EXPECT_EQ(ShortNumber(300.0), "300");
  EXPECT_EQ(ShortNumber(-1.0 / 3.0), "-0.333333");
}

}  // namespace
