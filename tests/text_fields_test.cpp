// Words and excerpts of the text a user gives: what a message quotes of it.
#include "sim/base/text_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The limit, most, counts bytes of text and not of excerpt, which escapes and the closing dots can
// make longer.
struct ExcerptCase {
  const char* label;
  std::string text;
  std::size_t most;
  std::string excerpt;
};

TEST(Excerpt, QuotesAtMostSoManyBytesOfTheTextInTheirShownForm) {
  const ExcerptCase cases[] = {
      {"short: whole", "Mars", 80, "Mars"},
      {"long: cut, with ...", std::string(100, 'j'), 80, std::string(80, 'j') + "..."},
      {"exactly the limit", std::string(80, 'j'), 80, std::string(80, 'j')},
      {"not a character cut in two", "abc\xe2\x82\xac", 5, "abc..."},
      {"bytes of no character: each one counts", std::string(100, '\x80'), 80,
       [] {
         // Each stray byte uses up one of the 80 but is shown as four characters, so 320
         // characters come before the dots.
         std::string shown;
         for (int i = 0; i < 80; ++i) {
           shown += "\\x80";
         }
         return shown + "...";
       }()},
      {"C1 and C0 controls escaped", "\xc2\x9b\x1b[2J", 80, "\\u009B\\x1B[2J"},
      {"two-byte characters", std::string(60, '\xc3'), 3, "\\xC3\\xC3\\xC3..."},
  };
  for (const ExcerptCase& c : cases) {
    EXPECT_EQ(Excerpt(c.text, c.most), c.excerpt) << c.label;
  }
}

// Quoted takes no limit here: 200 bytes come back as 80 and the dots, with the closing quote after
// them.
TEST(Excerpt, QuotedPutsTheExcerptInDoubleQuotes) {
  EXPECT_EQ(Quoted("Vulcan"), "\"Vulcan\"");
  EXPECT_EQ(Quoted(std::string(200, 'b')), "\"" + std::string(80, 'b') + "...\"");
}

}  // namespace
