// The real sky as a user flies it: bodies named alone are placed from the ephemeris on the
// scenario's date, an emitter placed by its orbital elements stays in orbit round Earth under
// gravity, and its light-speed pulse reaches Mars after that day's light-time, which a second,
// independent theory of the planets (libnova's VSOP87) gives here.
#include <gtest/gtest.h>
#include <libnova/earth.h>
#include <libnova/mars.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/csv_table.h"
#include "tests/e2e/sim_process.h"
#include "tests/e2e/test_root.h"

namespace {

constexpr double kSpeedOfLight = 299792458.0;         // m/s
constexpr double kAstronomicalUnit = 149597870700.0;  // m
constexpr double kPi = 3.14159265358979323846;
// How far the pulse's arrival may be from the light-time of the day: the two theories of the
// planets agree to far better (Mars's place to about 1e-6 of its distance, well under 0.01 s);
// the pulse leaves from 7,000 km off Earth's centre (0.02 s) towards Mars's place at launch, which
// moves on meanwhile (its closest approach shifts by under 0.1 s).
constexpr double kLightTimeTolerance = 1.0;  // s

// A planet's heliocentric place from libnova's VSOP87 (ecliptic and equinox of date: the distance
// between two places of one date does not depend on the axes), m.
struct Place {
  double x, y, z;
};
Place PlaceOf(void (*coordinates)(double, ln_helio_posn*), double julianDay) {
  ln_helio_posn helio{};
  coordinates(julianDay, &helio);
  const double longitude = helio.L * kPi / 180.0;
  const double latitude = helio.B * kPi / 180.0;
  const double r = helio.R * kAstronomicalUnit;
  return Place{r * std::cos(latitude) * std::cos(longitude), r * std::cos(latitude) * std::sin(longitude),
               r * std::sin(latitude)};
}
double Distance(const Place& a, const Place& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// The time light takes from Earth's place at mjd to Mars, which moves meanwhile: the light-time
// equation, solved by iteration (it converges by a factor of v/c each round).
double LightTimeToMars(double mjd) {
  const double julianDay = mjd + 2400000.5;
  const Place earth = PlaceOf(ln_get_earth_helio_coords, julianDay);
  double seconds = 0;
  for (int round = 0; round < 5; ++round) {
    seconds = Distance(earth, PlaceOf(ln_get_mars_helio_coords, julianDay + seconds / 86400.0)) / kSpeedOfLight;
  }
  return seconds;
}

// The closest approach of vessel to object that the run's summary gives: distance (m), time (s).
struct Approach {
  double distance;
  double time;
};
std::optional<Approach> ClosestApproach(const std::string& log, const std::string& vessel, const std::string& object) {
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line) && line.rfind("  " + vessel + " (", 0) != 0) {
  }
  const std::regex approach("    closest approach to " + object + ": ([-+.e0-9]+) m at t=([-+.e0-9]+) s");
  // The vessel's own lines follow its line, indented further.
  while (std::getline(lines, line) && line.rfind("    ", 0) == 0) {
    std::smatch match;
    if (std::regex_match(line, match, approach)) {
      return Approach{std::stod(match[1]), std::stod(match[2])};
    }
  }
  return std::nullopt;
}

// An emitter in a circular orbit of Earth, 7,000 km from its centre in Earth's equatorial plane
// (23.439 degrees to the ecliptic), which launches at the first step.
std::string OrbitScenario(double mjd, long steps, bool withSun) {
  char text[512];
  std::snprintf(text, sizeof text,
                "MJD %.17g\nSTEP 2\nSTEPS %ld\nGRAVITY on\nKEYS 1:press:K\n%sBODY Earth\nBODY Mars\n"
                "VESSEL Emitter:Corvane\nRBODY Earth\nELEMENTS 7000000 0 23.439 0 0 0\nEND\n",
                mjd, steps, withSun ? "BODY Sun\n" : "");
  return text;
}

// The Sun is listed in both: a Corvane vessel launches its pulses in the Sun's frame, and
// launches none where there is no Sun.
struct SkyDate {
  const char* label;
  double mjd;
  long steps;  ///< enough for the light to reach Mars
};

void PrintTo(const SkyDate& date, std::ostream* out) { *out << date.label; }

class PulseArrivalTest : public ::testing::TestWithParam<SkyDate> {};

TEST_P(PulseArrivalTest, ThePulseReachesMarsAfterTheLightTimeOfTheDay) {
  const SkyDate& date = GetParam();
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string file = root.Write("sky.scn", OrbitScenario(date.mjd, date.steps, true));
  const SimResult run = RunSim({"--root", root.Folder().string(), file}, root.Folder().string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::optional<Approach> arrival = ClosestApproach(run.out, "Pellum", "Mars");
  ASSERT_TRUE(arrival) << "no closest approach of the pulse to Mars in the summary:\n" << run.out;
  const double expected = LightTimeToMars(date.mjd);
  EXPECT_NEAR(arrival->time, expected, kLightTimeTolerance) << run.out;
  // It passes Mars, not merely its distance: within the distance Mars moves across the line of
  // sight while the light flies, at most the sum of Earth's and Mars's orbital speeds.
  constexpr double kMostCrossingSpeed = 30e3 + 27e3;  // m/s
  EXPECT_LT(arrival->distance, kMostCrossingSpeed * expected) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Dates, PulseArrivalTest,
                         ::testing::Values(SkyDate{"MarsAtOpposition2027", 61455.0, 250},
                                           SkyDate{"MarsBeyondTheSun2026", 61049.0, 700}),
                         [](const ::testing::TestParamInfo<SkyDate>& info) { return std::string(info.param.label); });

// A whole orbit, about 5,830 s: under gravity the emitter keeps its distance from Earth's centre
// and comes back to where it started relative to Earth; in free flight it would leave in a line.
// Without the Sun in the scenario too: Earth still goes round it on its ephemeris path, and the
// vessel, relative to Earth, with it.
class OrbitTest : public ::testing::TestWithParam<bool> {};

TEST_P(OrbitTest, AnEmitterPlacedByItsElementsStaysInOrbitRoundEarth) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string file = root.Write("orbit.scn", OrbitScenario(61455.0, 2915, GetParam()));
  const SimResult run =
      RunSim({"--quiet", "--root", root.Folder().string(), file, "--keys", "", "--csv", root.Path("orbit.csv")},
             root.Folder().string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const CsvTable csv = ReadCsv(root.Path("orbit.csv"));
  const std::vector<CsvRow> earth = csv.Named("Earth");
  const std::vector<CsvRow> emitter = csv.Named("Emitter");
  ASSERT_EQ(earth.size(), emitter.size());
  ASSERT_EQ(emitter.size(), 2915u);
  // How far the orbit's radius may stray: the Sun's and Mars's tides on a low orbit over one
  // orbit move it by metres, the integrator by far less.
  constexpr double kRadiusTolerance = 50.0;  // m
  double farthestStray = 0;
  for (std::size_t i = 0; i < emitter.size(); ++i) {
    const VECTOR3 e = emitter[i].Position();
    const VECTOR3 b = earth[i].Position();
    const double radius = std::hypot(e.x - b.x, e.y - b.y, e.z - b.z);
    farthestStray = std::max(farthestStray, std::abs(radius - 7e6));
  }
  EXPECT_LT(farthestStray, kRadiusTolerance);
  // After one period (2 pi sqrt(a^3 / GM) = 5,828.5 s) it is back where it started: the first row
  // is 2 s after the start, the last 5,830 s.
  const VECTOR3 first = emitter.front().Position();
  const VECTOR3 last = emitter.back().Position();
  const VECTOR3 earthFirst = earth.front().Position();
  const VECTOR3 earthLast = earth.back().Position();
  const double returned =
      std::hypot((last.x - earthLast.x) - (first.x - earthFirst.x), (last.y - earthLast.y) - (first.y - earthFirst.y),
                 (last.z - earthLast.z) - (first.z - earthFirst.z));
  // 1.5 s of the orbit's 7,546 m/s, and the tides' few metres.
  EXPECT_LT(returned, 1.5 * 7546.0 + 100.0);
}

INSTANTIATE_TEST_SUITE_P(Sun, OrbitTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithTheSun" : "WithoutTheSun");
                         });

// Two runs under gravity are alike bit for bit; a saved scenario names its bodies again and says
// that gravity is on, and a flight from it puts the bodies where the whole flight does.
TEST(RealSkySaveTest, RunsAreAlikeAndASavedScenarioPlacesItsBodiesAgain) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string file = root.Write("sky.scn", OrbitScenario(61455.0, 20, true));
  const auto fly = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--quiet", "--root", root.Folder().string()});
    const SimResult run = RunSim(arguments, root.Folder().string());
    EXPECT_EQ(run.exitCode, 0) << run.err;
  };
  fly({file, "--csv", root.Path("one.csv")});
  fly({file, "--csv", root.Path("two.csv")});
  EXPECT_EQ(ReadFile(root.Path("one.csv")), ReadFile(root.Path("two.csv")));

  fly({file, "--steps", "10", "--save", root.Path("saved.scn")});
  const std::string saved = ReadFile(root.Path("saved.scn"));
  for (const char* line : {"\nGRAVITY on\n", "\nBODY Sun\n", "\nBODY Earth\n", "\nBODY Mars\n", "\nTIME 20\n"}) {
    EXPECT_NE(saved.find(line), std::string::npos) << line << " in " << saved;
  }
  fly({root.Path("saved.scn"), "--steps", "10", "--csv", root.Path("resumed.csv")});
  const CsvTable whole = ReadCsv(root.Path("one.csv"));
  const CsvTable resumed = ReadCsv(root.Path("resumed.csv"));
  for (long id = 0; id < 3; ++id) {
    EXPECT_EQ(resumed.At(10, id).line.substr(resumed.At(10, id).line.find(',')),
              whole.At(20, id).line.substr(whole.At(20, id).line.find(',')))
        << "body " << id << " is placed by the date alone";
  }
  // A vessel's state is saved exactly, but the integration starts afresh from it.
  constexpr double kResumedTolerance = 1e-3;  // m, after 10 steps of a low orbit
  const VECTOR3 a = resumed.Named("Emitter").back().Position();
  const VECTOR3 b = whole.Named("Emitter").back().Position();
  EXPECT_LT(std::hypot(a.x - b.x, a.y - b.y, a.z - b.z), kResumedTolerance);
}

// A vessel dropped from rest falls into Earth's centre, where a point mass's pull has no bound:
// the run stops before the step that cannot be followed, with one line, and what was flown is
// written.
TEST(GravityTest, AFallIntoABodysCentreStopsTheRunWithOneLineAndKeepsTheFlightSoFar) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string file =
      root.Write("fall.scn",
                 "STEP 10\nSTEPS 200\nGRAVITY on\nBODY Earth 0 0 0 0 0 0\nBODY Mars 2e11 0 0 0 0 0\n"
                 "VESSEL Drop:Corvane\nRBODY Earth\nRPOS 7000000 0 0\nEND\n");
  const SimResult run = RunSim({"--quiet", "--root", root.Folder().string(), file, "--csv", root.Path("fall.csv")},
                               root.Folder().string());
  EXPECT_EQ(run.exitCode, 1);
  const std::regex line(
      "corvane-sim: error: step ([0-9]+): vessel Drop \\(id 2\\): the integration under gravity needs steps below 1 "
      "microsecond: it is at or too near a body's centre \\(a fall into it\\), or its pull or speed is beyond what the "
      "integration can follow; the run stops after step ([0-9]+)\n");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(run.err, match, line)) << run.err;
  // Free fall from 7,000 km takes about 1,030 s (a quarter of the period of an orbit of half
  // that semi-major axis): steps of 10 s end near the hundred-and-third.
  const long last = std::stol(match[2]);
  EXPECT_EQ(std::stol(match[1]), last + 1);
  EXPECT_GE(last, 100);
  EXPECT_LE(last, 105);
  const CsvTable csv = ReadCsv(root.Path("fall.csv"));
  EXPECT_EQ(csv.Named("Drop").size(), static_cast<std::size_t>(last));
  EXPECT_LT(csv.Named("Drop").back().Position().x, 7e6 / 10) << "it fell most of the way";
}

// A flight that starts outside the years the ephemeris covers, or runs past them, goes on, with
// one warning; its saved scenario loads back, with the same warning.
TEST(EphemerisSpanTest, ADateOutsideTheYearsIsWarnedAboutOnceAndASavedFlightLoadsBack) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string late = root.Write("late.scn", "MJD 88068.9\nSTEP 3600\nSTEPS 6\nBODY Mars\n");
  const SimResult run = RunSim({"--quiet", "--root", root.Folder().string(), late, "--save", root.Path("saved.scn")},
                               root.Folder().string());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err,
            "corvane-sim: warning: step 3: the flight passes MJD 88069, the last date the ephemeris covers: its places "
            "are less accurate from here on\n");
  const SimResult again =
      RunSim({"--quiet", "--root", root.Folder().string(), root.Path("saved.scn")}, root.Folder().string());
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.err, "corvane-sim: warning: " + root.Path("saved.scn") +
                           ":6: BODY Mars: the date, MJD 88069.15, is outside the years the ephemeris covers (MJD "
                           "33282 to 88069): its places are less accurate the further out\n");

  const std::string early = root.Write("early.scn", "MJD 33281.999\nBODY Earth\nBODY Mars\n");
  const SimResult before = RunSim({"--quiet", "--root", root.Folder().string(), early}, root.Folder().string());
  EXPECT_EQ(before.exitCode, 0) << before.err;
  EXPECT_EQ(before.err, "corvane-sim: warning: " + early +
                            ":2: BODY Earth: the date, MJD 33281.999, is outside the years the ephemeris covers (MJD "
                            "33282 to 88069): its places are less accurate the further out\n")
      << "one warning for all the bodies, the date not rounded into the span";
}

// Steps that the host cannot follow stop the run before they are made, with one line: a date
// at which the ephemeris gives no place at all, and a step under gravity longer than the host
// integrates at once.
TEST(StepLimitTest, AStepTheHostCannotFollowStopsTheRunWithOneLine) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string far = root.Write("far.scn", "MJD 88069\nSTEP 1e15\nSTEPS 3\nBODY Sun\nBODY Mars\n");
  const SimResult farRun =
      RunSim({"--quiet", "--root", root.Folder().string(), far, "--csv", root.Path("far.csv")}, root.Folder().string());
  EXPECT_EQ(farRun.exitCode, 1);
  EXPECT_EQ(farRun.err,
            "corvane-sim: error: step 1: celestial body Mars (id 1): the ephemeris gives no place for MJD "
            "11574162143.074074, far outside the years it covers; the run stops after step 0\n");
  EXPECT_EQ(ReadFile(root.Path("far.csv")).find("nan"), std::string::npos);

  const std::string longStep = root.Write(
      "long.scn",
      "GRAVITY on\nSTEP 1e9\nSTEPS 3\nBODY Earth\nVESSEL V:Corvane\nRBODY Earth\nELEMENTS 7e6 0 0 0 0 0\nEND\n");
  const SimResult longRun = RunSim({"--quiet", "--root", root.Folder().string(), longStep}, root.Folder().string());
  EXPECT_EQ(longRun.exitCode, 1);
  EXPECT_EQ(longRun.err,
            "corvane-sim: error: step 1: a step of 1e+09 s is longer than the host integrates under gravity in one "
            "step, 6e+07 s (about two years): take shorter steps; the run stops after step 0\n");
}

struct SkyError {
  const char* label;
  const char* scenario;
  const char* message;  ///< after "corvane-sim: error: FILE:"
};

void PrintTo(const SkyError& c, std::ostream* out) { *out << c.label; }

class SkyErrorTest : public ::testing::TestWithParam<SkyError> {};

TEST_P(SkyErrorTest, IsOneLineNamingTheBodyLine) {
  const SkyError& c = GetParam();
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string file = root.Write("bad.scn", c.scenario);
  const SimResult run =
      RunSim({"--root", root.Folder().string(), file, "--csv", root.Path("bad.csv")}, root.Folder().string());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "corvane-sim: error: " + file + ":" + c.message + "\n");
  EXPECT_EQ(ReadFile(root.Path("bad.csv")), "") << "no table is written";
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, SkyErrorTest,
    ::testing::Values(
        SkyError{"NoSuchBody", "BODY Sun\nBODY Vulcan\n",
                 "2: BODY Vulcan: the ephemeris holds no body of that name (it holds the Sun, Mercury, Venus, Earth, "
                 "the Moon, Mars, Jupiter, Saturn, Uranus and Neptune); give another body its position and velocity"},
        SkyError{"DateWhereTheEphemerisGivesNoPlace", "MJD 1e12\nBODY Saturn\n",
                 "2: BODY Saturn: the ephemeris gives no place for MJD 1e+12, far outside the years it covers"},
        SkyError{"NameInLowerCase", "BODY mars\n",
                 "1: BODY mars: the ephemeris holds no body of that name (it holds the Sun, Mercury, Venus, Earth, "
                 "the Moon, Mars, Jupiter, Saturn, Uranus and Neptune); give another body its position and velocity"}),
    [](const ::testing::TestParamInfo<SkyError>& info) { return std::string(info.param.label); });

}  // namespace
