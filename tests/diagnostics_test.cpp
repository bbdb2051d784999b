// The one form of every message line: limits and escaping, against a reading of UTF-8 of the
// test's own, over a seeded sweep of random bytes; and the log and warnings written in it.
#include "sim/base/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A unit of text as the test reads it: the code point of a well-formed UTF-8 sequence, or a
// lone byte (code point -1). Well-formed: the shortest form of a scalar value (no surrogate,
// nothing beyond U+10FFFF), decoded here from its bits rather than from a table of lead bytes.
struct ReadUnit {
  std::size_t length;
  long codePoint;
};

ReadUnit ReadOne(const std::string& text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  long value = 0;
  if (lead < 0x80) {
    return ReadUnit{1, lead};
  }
  if ((lead >> 5) == 0x6) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead >> 4) == 0xE) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead >> 3) == 0x1E) {
    length = 4;
    value = lead & 0x07;
  } else {
    return ReadUnit{1, -1};
  }
  if (at + length > text.size()) {
    return ReadUnit{1, -1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next >> 6) != 0x2) {
      return ReadUnit{1, -1};
    }
    value = (value << 6) | (next & 0x3F);
  }
  const long shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (value < shortest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return ReadUnit{1, -1};
  }
  return ReadUnit{length, value};
}

// The test's own statement of the rule, unit by unit.
std::string Shown(const std::string& text, std::size_t at, const ReadUnit& unit) {
  char escaped[8];
  if (unit.codePoint < 0 || unit.codePoint < 0x20 || unit.codePoint == 0x7F) {
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(text[at])));
    return escaped;
  }
  if (unit.codePoint >= 0x80 && unit.codePoint <= 0x9F) {
    std::snprintf(escaped, sizeof escaped, "\\u%04lX", unit.codePoint);
    return escaped;
  }
  return text.substr(at, unit.length);
}

// The shown form of every unit of text, in order.
std::vector<std::string> ShownUnits(const std::string& text) {
  std::vector<std::string> shown;
  for (std::size_t at = 0; at < text.size();) {
    const ReadUnit unit = ReadOne(text, at);
    shown.push_back(Shown(text, at, unit));
    at += unit.length;
  }
  return shown;
}

// Whether text is valid UTF-8 holding no C0 control, DEL or C1 control.
bool IsSafeUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const ReadUnit unit = ReadOne(text, at);
    if (unit.codePoint < 0x20 || unit.codePoint == 0x7F || (unit.codePoint >= 0x80 && unit.codePoint <= 0x9F)) {
      return false;
    }
    at += unit.length;
  }
  return true;
}

// What MessageLine must give: every unit shown, or the first units that fit two thirds of the
// room left by "...", "...", and the last units that fit the rest.
std::string ExpectedLine(const std::string& prefix, const std::string& text, std::size_t most = kMessageLineBytes) {
  const std::vector<std::string> units = ShownUnits(prefix + text);
  std::string whole;
  for (const std::string& unit : units) {
    whole += unit;
  }
  if (whole.size() <= most) {
    return whole;
  }
  std::string head;
  std::size_t first = 0;
  while (first < units.size() && head.size() + units[first].size() <= (most - 3) * 2 / 3) {
    head += units[first++];
  }
  std::string tail;
  for (std::size_t i = units.size(); i > first && tail.size() + units[i - 1].size() <= most - 3 - head.size(); --i) {
    tail.insert(0, units[i - 1]);
  }
  return head + "..." + tail;
}

// Random text of the kinds a message meets: bytes of any value, and runs of well-formed
// characters of every length (C1 controls among them), cut anywhere.
std::string RandomText(std::mt19937_64& random) {
  std::uniform_int_distribution<int> lengthOf(0, 1500);
  std::uniform_int_distribution<int> kindOf(0, 3);
  std::uniform_int_distribution<int> byteOf(0, 255);
  std::uniform_int_distribution<long> codePointOf(0, 0x10FFFF);
  const int length = lengthOf(random);
  std::string text;
  while (static_cast<int>(text.size()) < length) {
    const int kind = kindOf(random);
    if (kind == 0) {
      text += static_cast<char>(byteOf(random));
      continue;
    }
    long c = kind == 1 ? codePointOf(random) % 0x100 : codePointOf(random);
    if (c >= 0xD800 && c <= 0xDFFF) {
      c -= 0x800;
    }
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      text += static_cast<char>(0xE0 | (c >> 12));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (c >> 18));
      text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

TEST(MessageLine, RandomBytesGiveABoundedLineOfSafeUtf8InTheRulesForm) {
  std::mt19937_64 random(20261222);
  const std::string prefixes[] = {"", "corvane-sim: error: ", "corvane-sim: warning: "};
  for (int trial = 0; trial < 3000; ++trial) {
    const std::string text = RandomText(random);
    const std::string& prefix = prefixes[trial % 3];
    const std::string line = MessageLine(prefix, text);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(text.size()) + " bytes");
    ASSERT_LE(line.size(), kMessageLineBytes);
    ASSERT_TRUE(IsSafeUtf8(line)) << line;
    ASSERT_EQ(line, ExpectedLine(prefix, text));
  }
}

TEST(MessageLine, ValidTextWithoutControlsPassesUnchanged) {
  std::mt19937_64 random(7);
  int checked = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    std::string text = RandomText(random);
    // Only its safe characters, as far as they make a line.
    std::string safe;
    for (std::size_t at = 0; at < text.size();) {
      const ReadUnit unit = ReadOne(text, at);
      const std::string piece = text.substr(at, unit.length);
      if (IsSafeUtf8(piece) && safe.size() + piece.size() <= kMessageLineBytes) {
        safe += piece;
      }
      at += unit.length;
    }
    ASSERT_EQ(MessageLine("", safe), safe);
    checked += safe.size() > 100 ? 1 : 0;
  }
  EXPECT_GT(checked, 1000) << "the sweep must hold long texts";
}

struct FormCase {
  const char* label;
  std::string text;
  std::string shown;
};

TEST(MessageLine, ShowsEachKindOfUnitInItsForm) {
  const FormCase cases[] = {
      {"ASCII", "plain text, 1 + 2", "plain text, 1 + 2"},
      {"C0 controls", std::string("a\0b\tc\nd\x1b[31m", 12), "a\\x00b\\x09c\\x0Ad\\x1B[31m"},
      {"DEL", "\x7f", "\\x7F"},
      {"CSI, the C1 control",
       "\xc2\x9b"
       "31m",
       "\\u009B31m"},
      {"first and last C1", "\xc2\x80\xc2\x9f", "\\u0080\\u009F"},
      {"first character after C1", "\xc2\xa0", "\xc2\xa0"},
      {"a lone 0x9B",
       "\x9b"
       "31m",
       "\\x9B31m"},
      {"two-, three-, four-byte characters", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x80",
       "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x80"},
      {"overlong slash", "\xc0\xaf", "\\xC0\\xAF"},
      {"surrogate", "\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"a character cut short at the end", "ok\xe2\x82", "ok\\xE2\\x82"},
      {"0xFF", "\xff", "\\xFF"},
  };
  for (const FormCase& c : cases) {
    EXPECT_EQ(MessageLine("", c.text), c.shown) << c.label;
  }
}

TEST(MessageLine, ALongLineEndsWithinTheLimitAtAWholeUnit) {
  // A path of 3,014 bytes, and the same grown fourfold by escapes: cut, never beyond the limit.
  const std::string path = "/" + std::string(3013, 'p');
  const std::string line = MessageLine("corvane-sim: error: ", path + ": cannot read the scenario file");
  EXPECT_EQ(line.size(), kMessageLineBytes);
  // Its start names the file, its end says what is wrong with it; the middle gives way.
  EXPECT_EQ(line.rfind("corvane-sim: error: /ppp", 0), 0U) << line;
  const std::string end = ": cannot read the scenario file";
  EXPECT_EQ(line.substr(line.size() - end.size()), end) << line;
  EXPECT_NE(line.find("p...p"), std::string::npos) << line;
  const std::string escapes = MessageLine("corvane-sim: error: ", std::string(2000, '\x9b'));
  EXPECT_LE(escapes.size(), kMessageLineBytes);
  EXPECT_EQ((escapes.size() - 3 - 20) % 4, 0u) << "no escape cut in two";
  const std::string wide = MessageLine("", std::string(1000, 'x') + std::string(40, '\x01') + "\xf0\x9f\x9a\x80");
  EXPECT_LE(wide.size(), kMessageLineBytes);
  EXPECT_TRUE(IsSafeUtf8(wide));
}

TEST(MessageLine, APartOfALineKeepsToItsOwnLimitInTheSameForm) {
  std::mt19937_64 random(99);
  for (int trial = 0; trial < 500; ++trial) {
    const std::string text = RandomText(random);
    for (const std::size_t most : {std::size_t{3}, std::size_t{10}, std::size_t{199}}) {
      const std::string part = MessageLine("", text, most);
      ASSERT_LE(part.size(), most);
      ASSERT_TRUE(IsSafeUtf8(part)) << part;
      ASSERT_EQ(part, ExpectedLine("", text, most));
    }
  }
}

// Below 3 bytes there is no room for the "..." of a cut: without the check the room left for the
// line's start would wrap around, and the line would be as long as the text.
TEST(MessageLineDeathTest, ALimitWithoutRoomForTheCutIsRefused) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out of this build";
#else
  EXPECT_DEATH(static_cast<void>(MessageLine("", std::string(100, 'x'), 2)), "room for the cut");
#endif
}

TEST(Diagnostics, LogAndWarningsGoOutInTheOneForm) {
  std::ostringstream log;
  std::ostringstream warnings;
  int cleared = 0;
  Diagnostics diagnostics;
  diagnostics.log = &log;
  diagnostics.warnings = &warnings;
  diagnostics.beforeLine = [&cleared] { ++cleared; };
  diagnostics.Log(
      "vessel \xc2\x9b"
      "2J (id 1) loaded");
  diagnostics.Warn(std::string(5000, 'w'));
  EXPECT_EQ(log.str(), "vessel \\u009B2J (id 1) loaded\n");
  const std::string warning = warnings.str();
  EXPECT_EQ(warning.rfind("corvane-sim: warning: www", 0), 0u);
  EXPECT_LE(warning.size(), kMessageLength - 1) << "the line end included, \\r\\n too";
  EXPECT_EQ(warning.find('\n'), warning.size() - 1);
  EXPECT_EQ(cleared, 2);
  Diagnostics silent;
  silent.Warn("nothing goes anywhere");  // no stream: no line, no crash
}

}  // namespace
