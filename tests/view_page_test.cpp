// The view's page as compiled into corvane-sim is viewer/view.html with its three scripts put
// in, byte for byte, split where the flight's data goes.
#include "sim/output/view_page.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Binary mode keeps line endings untranslated, which the byte for byte comparison needs. A file
// that does not open leaves failbit without eofbit, so the expectation fails with its name and the
// result is empty.
std::string ReadViewerFile(const std::string& name) {
  std::ifstream in(std::string(CORVANE_VIEWER_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(in.good() || in.eof()) << name;
  return text.str();
}

std::string Joined(TextPieces text) {
  std::string out;
  for (std::size_t i = 0; i < text.count; ++i) {
    EXPECT_LE(text.pieces[i].size(), 65535u) << "a piece longer than a compiler need take";
    out += text.pieces[i];
  }
  return out;
}

// Replaces the first occurrence only, searching from the start and so also through scripts put in
// by earlier calls. ASSERT_NE needs a void function and returns from this one alone: the test goes
// on with the page unchanged.
void Replace(std::string& page, const std::string& marker, const std::string& text) {
  const std::size_t at = page.find(marker);
  ASSERT_NE(at, std::string::npos) << marker;
  page.replace(at, marker.size(), text);
}

TEST(ViewPageTest, IsTheViewersPageWithItsScriptsByteForByte) {
  std::string page = ReadViewerFile("view.html");
  for (const char* script : {"guard.js", "three.bundle.min.js", "view.js"}) {
    Replace(page, std::string("@") + script + "@", ReadViewerFile(script));
  }
  const std::string before = Joined(ViewPageBeforeData());
  const std::string after = Joined(ViewPageAfterData());
  EXPECT_GT(before.size() + after.size(), 500000u);
  // Neither half holds the data's marker, so it is put back between them to match the file.
  EXPECT_EQ(before + "@flight-data@" + after, page);
  // Needs at least 50 bytes before the data: with fewer the unsigned subtraction wraps and substr
  // throws std::out_of_range.
  EXPECT_EQ(before.substr(before.size() - 50), page.substr(before.size() - 50, 50));
  EXPECT_NE(before.find("id=\"flight-data\">"), std::string::npos);
}

}  // namespace
