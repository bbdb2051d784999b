// The HTML view's data: names as JSON strings that can stand in a <script> element, and the
// budget: a long flight thinned to fit it, keeping the first and last step and every step with
// an event, and saying so; a short one kept whole.
#include "sim/output/html_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "sim/world/world.h"

namespace {

using namespace std::string_literals;

struct JsonCase {
  const char* what;
  std::string text;
  std::string json;
};

TEST(AppendJsonStringTest, EscapesWhatJsonAndAScriptElementCannotHoldAndKeepsTheRest) {
  const JsonCase cases[] = {
      {"plain", "Mars", R"("Mars")"},
      {"markup", "<img src=x onerror=alert(1)>", R"("\u003cimg src=x onerror=alert(1)\u003e")"},
      {"script end", "</script>", R"("\u003c/script\u003e")"},
      {"comment and entity", "<!-- &amp;", R"("\u003c!-- \u0026amp;")"},
      {"quotes and backslash", "\"a\" 'b' \\", R"("\"a\" 'b' \\")"},
      {"control bytes", "a\x01\tb\n\x1b[0m\x7f"s + '\0', R"("a\u0001\u0009b\u000a\u001b[0m\u007f\u0000")"},
      {"a C1 control",
       "\xc2\x9b"
       "31m",
       R"("\u009b31m")"},
      {"Unicode unchanged", "Ωμέγα 火星 🚀 مريخ", "\"Ωμέγα 火星 🚀 مريخ\""},
      {"line and paragraph separators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      {"bytes of no UTF-8 character", "\xff\xc0\xaf cut \xe2\x82", R"("\\xFF\\xC0\\xAF cut \\xE2\\x82")"},
  };
  for (const JsonCase& c : cases) {
    std::string out;
    AppendJsonString(out, c.text);
    EXPECT_EQ(out, c.json) << c.what;
  }
}

TEST(CheckHtmlBudgetTest, TakesMegabytesFromOne) {
  EXPECT_TRUE(CheckHtmlBudget("20"));
  EXPECT_TRUE(CheckHtmlBudget("1"));
  EXPECT_TRUE(CheckHtmlBudget("2.5"));
  for (const char* bad : {"0", "0.5", "-3", "lots", "", "1e300", "nan"}) {
    const Status checked = CheckHtmlBudget(bad);
    ASSERT_FALSE(checked) << bad;
    EXPECT_EQ(checked.error(), "\"" + std::string(bad) + "\" is not a number of megabytes from 1 to 1e9");
  }
}

// A flight of bodies only: the HTML output sees it as corvane-sim's run shows it, with key
// events (which a world without vessels ignores) at some steps.
struct Flight {
  std::string page;
  std::vector<std::uint64_t> kept;
};

Flight Fly(std::uint64_t steps, const std::vector<std::uint64_t>& keySteps, const char* budget,
           const std::string& source = "a test") {
  WorldSettings settings;
  settings.root = std::filesystem::temp_directory_path();
  World world(settings);
  world.AddBody("Sun", {0, 0, 0}, {0, 0, 0});
  world.AddBody("</script><b>Earth</b>", {1.496e11, 0, 0}, {0, 0, 29780});
  RunOutline run;
  run.source = source;
  run.steps = steps;
  run.stepLength = 2;
  if (budget != nullptr) {
    run.arguments["--html-budget"] = budget;
  }
  std::ostringstream out;
  HtmlOutput output(out, run);
  output.Begin(world);
  const KeyEvent key{0, 0x25, true};
  for (std::uint64_t step = 1; step <= steps; ++step) {
    world.Step(run.stepLength);
    const bool event = std::binary_search(keySteps.begin(), keySteps.end(), step);  // keySteps in order
    output.ObserveStep(world, event ? &key : nullptr, event ? 1 : 0);
  }
  const std::vector<std::string> noStates;
  output.End(FlightEnd{world, noStates});
  world.Shutdown();
  return {out.str(), output.KeptSteps()};
}

// The flight's data: the text of the page's JSON element.
std::string DataOf(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"flight-data\">";
  const std::size_t start = page.find(open);
  const std::size_t end = page.find("</script>", start);
  EXPECT_NE(start, std::string::npos);
  return start == std::string::npos ? "" : page.substr(start + open.size(), end - start - open.size());
}

TEST(HtmlOutputTest, AShortFlightIsKeptWholeAndItsDataCannotEndItsElement) {
  const Flight flight = Fly(50, {3}, nullptr);
  ASSERT_EQ(flight.kept.size(), 51u);
  for (std::uint64_t step = 0; step <= 50; ++step) {
    EXPECT_EQ(flight.kept[step], step);
  }
  const std::string data = DataOf(flight.page);
  EXPECT_NE(data.find("\"thinned\":false"), std::string::npos);
  EXPECT_NE(data.find(R"("name":"\u003c/script\u003e\u003cb\u003eEarth\u003c/b\u003e")"), std::string::npos);
  EXPECT_NE(data.find(R"({"step":3,"kind":"key","text":"K down"})"), std::string::npos);
  EXPECT_EQ(data.find('<'), std::string::npos);
  EXPECT_EQ(data.find('>'), std::string::npos);
  EXPECT_EQ(flight.page.find("@flight-data@"), std::string::npos);
  EXPECT_LT(flight.page.size(), 2e6);
}

TEST(HtmlOutputTest, ALongFlightIsThinnedToItsBudgetKeepingFirstLastAndEveryEventsStep) {
  const std::vector<std::uint64_t> events = {1, 777, 3001, 49999};
  const Flight flight = Fly(50000, events, "1");
  EXPECT_LE(flight.page.size(), 1000000u);
  EXPECT_GT(flight.page.size(), 900000u) << "thinned no more than the budget needs";
  ASSERT_GE(flight.kept.size(), 2u);
  EXPECT_EQ(flight.kept.front(), 0u);
  EXPECT_EQ(flight.kept.back(), 50000u);
  for (std::uint64_t step : events) {
    EXPECT_TRUE(std::binary_search(flight.kept.begin(), flight.kept.end(), step)) << "step " << step;
  }
  // Between the kept steps, evenly: multiples of one power of two.
  std::uint64_t every = 0;
  for (std::uint64_t step : flight.kept) {
    const bool always = step == 0 || step == 50000 || std::count(events.begin(), events.end(), step) > 0;
    if (!always) {
      every = every == 0 ? step : std::min(every, step & (~step + 1));
    }
  }
  EXPECT_GT(every, 1u);
  EXPECT_EQ(every & (every - 1), 0u) << every;
  const std::string data = DataOf(flight.page);
  EXPECT_NE(data.find("\"thinned\":true"), std::string::npos);
  EXPECT_NE(data.find("\"stepsRecorded\":50001"), std::string::npos);
}

// Every byte of the page counts towards its budget: the escapes of a scenario's path too, which
// the data holds twice (in the title and on its own), six bytes for each control byte. A budget
// a little below the page's size thins it; one above it (by more than the room kept for the
// fixed fields) keeps it whole.
TEST(HtmlOutputTest, ThePageKeepsToItsBudgetWhateverItsSourceIsCalled) {
  const struct {
    const char* what;
    std::string source;
  } cases[] = {
      {"a plain name", "a test"},
      {"control bytes", std::string(3770, '\x01')},
      {"bytes of no UTF-8 character", std::string(3770, '\xff')},
      {"markup", std::string(2000, '<') + std::string(2000, '&')},
  };
  const std::uint64_t steps = 30000;
  for (const auto& c : cases) {
    const std::size_t whole = Fly(steps, {}, "1000", c.source).page.size();
    ASSERT_GT(whole, 1000000u) << c.what;
    const std::string below = std::to_string(static_cast<double>(whole - 1000) / 1e6);
    const Flight thinned = Fly(steps, {}, below.c_str(), c.source);
    EXPECT_LE(thinned.page.size(), whole - 1000) << c.what;
    EXPECT_LT(thinned.kept.size(), steps + 1) << c.what;
    const std::string above = std::to_string(static_cast<double>(whole + 5000) / 1e6);
    EXPECT_EQ(Fly(steps, {}, above.c_str(), c.source).kept.size(), steps + 1) << c.what;
  }
}

TEST(HtmlOutputTest, StepsAlwaysKeptGoBeyondTheBudgetRatherThanBeLostAndThePageKnows) {
  std::vector<std::uint64_t> events;
  for (std::uint64_t step = 1; step <= 20000; ++step) {
    events.push_back(step);
  }
  const Flight flight = Fly(20000, events, "1");
  EXPECT_EQ(flight.kept.size(), 20001u);
  EXPECT_GT(flight.page.size(), 1000000u);
  // The page learns how large it is, to say that it is beyond its budget.
  const std::string data = DataOf(flight.page);
  const std::string field = "\"sizeBytes\":";
  const std::size_t at = data.find(field);
  ASSERT_NE(at, std::string::npos);
  const double size = std::stod(data.substr(at + field.size()));
  EXPECT_NEAR(size, static_cast<double>(flight.page.size()), 5000);
  EXPECT_NE(data.find("\"budgetBytes\":1000000,"), std::string::npos);
}

}  // namespace
