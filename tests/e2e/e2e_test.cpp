// End-to-end checks of corvane-sim flying the real module: aiming, pulses, keys, targets that
// cannot be found or read, saving and loading, and the errors a user can make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "csv_table.h"
#include "sim_process.h"
#include "test_root.h"

namespace {

constexpr double kSpeedOfLight = 299792458.0;
constexpr long kSun = 0, kEarth = 1, kMars = 2, kEmitter = 3, kFirstPulse = 4;

// Sun, Earth and Mars as objects 0 to 2, and an emitter 7000 km from Earth, with the focus, as object 3.
const char kSolarScenario[] =
    "STEP 1\n"
    "BODY Sun 0 0 0 0 0 0\n"
    "BODY Earth 1.496e11 0 0 0 0 29780\n"
    "BODY Mars 2e11 0 1.1e11 -11500 0 20900\n"
    "FOCUS Emitter\n"
    "VESSEL Emitter:Corvane\n"
    "RBODY Earth\n"
    "RPOS 7000000 0 0\n"
    "RVEL 0 0 7546\n"
    "END\n";

// Two vessels named Beacon, ahead of the emitter, which then is object 5.
const char kTwoBeacons[] =
    "VESSEL Beacon:Corvane\nRPOS 1e11 1e10 0\nEND\n"
    "VESSEL Beacon:Corvane\nRPOS -1e11 0 5e10\nEND\n";

VECTOR3 Minus(const VECTOR3& a, const VECTOR3& b) { return VECTOR3{a.x - b.x, a.y - b.y, a.z - b.z}; }
VECTOR3 Plus(const VECTOR3& a, const VECTOR3& b) { return VECTOR3{a.x + b.x, a.y + b.y, a.z + b.z}; }
double Dot(const VECTOR3& a, const VECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Norm(const VECTOR3& a) { return std::sqrt(Dot(a, a)); }
VECTOR3 Unit(const VECTOR3& a) {
  const double n = Norm(a);
  return VECTOR3{a.x / n, a.y / n, a.z / n};
}

void ExpectNear(const VECTOR3& actual, const VECTOR3& expected, double tolerance, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// The row's +z axis is the unit vector towards target, and the rotation is orthonormal.
void ExpectAimedAt(const CsvRow& row, const VECTOR3& target, const std::string& what) {
  ExpectNear(row.ZAxis(), Unit(Minus(target, row.Position())), 1e-12, what + ": +z towards the target");
  const VECTOR3 x{row.Number("m11"), row.Number("m21"), row.Number("m31")};
  const VECTOR3 y{row.Number("m12"), row.Number("m22"), row.Number("m32")};
  EXPECT_NEAR(Norm(x), 1.0, 1e-12) << what;
  EXPECT_NEAR(Dot(x, y), 0.0, 1e-12) << what;
  EXPECT_NEAR(Dot(x, row.ZAxis()), 0.0, 1e-12) << what;
}

void ExpectIdentity(const CsvRow& row, const std::string& what) {
  const char* columns[] = {"m11", "m12", "m13", "m21", "m22", "m23", "m31", "m32", "m33"};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(row.Number(columns[i]), i % 4 == 0 ? 1.0 : 0.0) << what << " " << columns[i];
  }
}

// A run in root's folder; fails the test, showing stderr, unless it exits with 0.
SimResult Fly(const TestRoot& root, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"--root", root.Folder().string()});
  SimResult result = RunSim(arguments, root.Folder().string());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return result;
}

// ---------------------------------------------------------------------------------------------

struct AimCase {
  const char* target;
  long targetId;
  const char* vesselsBefore;  ///< vessel blocks ahead of the emitter's
  long emitterId;
};

void PrintTo(const AimCase& c, std::ostream* out) { *out << c.target; }

class AimTest : public ::testing::TestWithParam<AimCase> {};

TEST_P(AimTest, EmitterTurnsToItsTargetAfterOneStep) {
  const auto [target, targetId, vesselsBefore, emitterId] = GetParam();
  const TestRoot root(std::string("TARGET = ") + target + "\n");
  std::string text = kSolarScenario;
  text.insert(text.find("VESSEL Emitter"), vesselsBefore);
  const std::string scenario = root.Write("aim.scn", text);
  Fly(root, {scenario, "--steps", "1", "--csv", root.Path("aim.csv")});

  const CsvTable csv = ReadCsv(root.Path("aim.csv"));
  const CsvRow emitter = csv.At(1, emitterId);
  EXPECT_EQ(emitter.Text("name"), "Emitter");
  EXPECT_EQ(emitter.Text("class"), "Corvane");
  EXPECT_EQ(emitter.Text("rbody"), "Earth");
  EXPECT_EQ(emitter.Text("focus"), "1");
  ExpectAimedAt(emitter, csv.At(1, targetId).Position(), target);
  for (long body : {kSun, kEarth, kMars}) {
    EXPECT_EQ(csv.At(1, body).Text("class"), "body");
    ExpectIdentity(csv.At(1, body), "a body");
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, AimTest,
                         ::testing::Values(AimCase{"Mars", kMars, "", kEmitter}, AimCase{"Sun", kSun, "", kEmitter},
                                           AimCase{"Earth", kEarth, "", kEmitter},
                                           // Two vessels share a name: the oldest of them is the target.
                                           AimCase{"Beacon", 3, kTwoBeacons, 5}),
                         [](const ::testing::TestParamInfo<AimCase>& info) { return std::string(info.param.target); });

// ---------------------------------------------------------------------------------------------

struct LaunchCase {
  const char* label;
  const char* sun;               ///< the Sun's BODY line: at rest or moving
  const char* emitterReference;  ///< empty = none: the global frame
  VECTOR3 emitterStart;          ///< the emitter's global position at launch (time 0)
};

void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.label; }

class LaunchTest : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchTest, KLaunchesOnePulseThatTakesTheFocusAndTurnsToTheTarget) {
  const LaunchCase& c = GetParam();
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string reference = *c.emitterReference != '\0' ? std::string("RBODY ") + c.emitterReference + "\n" : "";
  std::string scenario = std::string(c.sun) +
                         "BODY Earth 1.496e11 0 0 0 0 29780\n"
                         "BODY Mars 2e11 0 1.1e11 -11500 0 20900\n"
                         "VESSEL Emitter:Corvane\n" +
                         reference +
                         "RPOS 7000000 0 0\n"
                         "RVEL 0 0 7546\n"
                         "END\n";
  const std::string file = root.Write("launch.scn", scenario);
  const SimResult run =
      Fly(root, {file, "--steps", "3", "--dt", "1", "--keys", "1:press:K", "--csv", root.Path("launch.csv")});

  const CsvTable csv = ReadCsv(root.Path("launch.csv"));
  for (long step = 1; step <= 3; ++step) {
    ASSERT_EQ(csv.Step(step).size(), 5u) << "one pulse, launched once, at step " << step;
  }
  const CsvRow pulse = csv.At(1, kFirstPulse);
  const CsvRow emitter = csv.At(1, kEmitter);
  EXPECT_EQ(pulse.Text("name"), "Pellum");
  EXPECT_EQ(pulse.Text("class"), "Corvane");
  EXPECT_EQ(pulse.Text("rbody"), "Sun");
  EXPECT_EQ(pulse.Text("focus"), "1");
  EXPECT_EQ(emitter.Text("focus"), "0");

  // Launched at the emitter's place, at light speed towards Mars on top of the emitter's velocity.
  const VECTOR3 marsAtLaunch{2e11, 0, 1.1e11};
  // Made at the start of step 1, it has flown that whole step from the emitter's place, at its
  // own global velocity, whatever the Sun it is referenced to does.
  ExpectNear(pulse.Position(), Plus(c.emitterStart, pulse.Velocity()), 1e-3, "the pulse starts at the emitter");
  const VECTOR3 relative = Minus(pulse.Velocity(), emitter.Velocity());
  EXPECT_NEAR(Norm(relative), kSpeedOfLight, 1e-4);
  ExpectNear(Unit(relative), Unit(Minus(marsAtLaunch, c.emitterStart)), 1e-12, "the pulse flies towards Mars");

  // From the next step on it flies and keeps its +z axis on Mars.
  for (long step = 2; step <= 3; ++step) {
    const CsvRow later = csv.At(step, kFirstPulse);
    ExpectNear(later.Position(),
               Minus(csv.At(step - 1, kFirstPulse).Position(),
                     VECTOR3{-pulse.Number("vx"), -pulse.Number("vy"), -pulse.Number("vz")}),
               1e-3, "the pulse moves by its velocity each step");
    ExpectAimedAt(later, csv.At(step, kMars).Position(), "the pulse");
    EXPECT_EQ(later.Text("focus"), "1");
  }
  ExpectAimedAt(csv.At(3, kEmitter), csv.At(3, kMars).Position(), "the emitter");
  EXPECT_NE(run.out.find("focus Emitter -> Pellum"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, LaunchTest,
    ::testing::Values(LaunchCase{"EarthReferenced", "BODY Sun 0 0 0 0 0 0\n", "Earth", VECTOR3{1.49607e11, 0, 0}},
                      LaunchCase{"EarthReferencedMovingSun", "BODY Sun 1e9 2e9 -3e9 100 -200 300\n", "Earth",
                                 VECTOR3{1.49607e11, 0, 0}},
                      LaunchCase{"SunReferenced", "BODY Sun 1e9 0 0 0 0 0\n", "Sun", VECTOR3{1.007e9, 0, 0}},
                      // No reference body: the emitter is in the global frame, wherever the Sun is and moves.
                      LaunchCase{"GlobalFrameSunAway", "BODY Sun 1e9 -2e9 3e9 0 0 0\n", "", VECTOR3{7e6, 0, 0}},
                      LaunchCase{"GlobalFrameMovingSun", "BODY Sun 0 0 0 5000 0 0\n", "", VECTOR3{7e6, 0, 0}}),
    [](const ::testing::TestParamInfo<LaunchCase>& info) { return std::string(info.param.label); });

// Where no body is named "Sun" but a vessel is, the module references its pulse to that vessel:
// the host takes such a state relative to where the vessel is and how it moves, so the pulse
// still leaves from the emitter's place at c along the aim plus the emitter's velocity.
TEST(SunVesselTest, APulseReferencedToAVesselNamedSunStillLeavesFromTheEmitter) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string file = root.Write("vessel-sun.scn",
                                      "BODY Earth 1.496e11 0 0 0 0 29780\n"
                                      "BODY Mars 2e11 0 1.1e11 -11500 0 20900\n"
                                      "VESSEL Sun:Corvane\nRPOS 1e9 -2e9 3e9\nRVEL 100 -200 300\nEND\n"
                                      "FOCUS Emitter\n"
                                      "VESSEL Emitter:Corvane\nRBODY Earth\nRPOS 7000000 0 0\nRVEL 0 0 7546\nEND\n");
  const SimResult run = Fly(root, {file, "--steps", "2", "--keys", "1:press:K", "--csv", root.Path("sun.csv")});
  const CsvTable csv = ReadCsv(root.Path("sun.csv"));
  constexpr long kEmitterHere = 3, kPulseHere = 4;
  ASSERT_EQ(csv.Step(1).size(), 5u) << "one pulse";
  const CsvRow pulse = csv.At(1, kPulseHere);
  EXPECT_EQ(pulse.Text("name"), "Pellum");
  EXPECT_EQ(pulse.Text("rbody"), "-") << "a vessel is no frame to fly in";
  // Made at the start of step 1 at the emitter's place, it has flown that step at its velocity.
  const VECTOR3 emitterAtLaunch{1.496e11 + 7e6, 0, 0};
  ExpectNear(pulse.Position(), Plus(emitterAtLaunch, pulse.Velocity()), 1e-3, "the pulse starts at the emitter");
  const VECTOR3 relative = Minus(pulse.Velocity(), csv.At(1, kEmitterHere).Velocity());
  EXPECT_NEAR(Norm(relative), kSpeedOfLight, 1e-4);
  ExpectNear(Unit(relative), Unit(Minus(VECTOR3{2e11, 0, 1.1e11}, emitterAtLaunch)), 1e-12, "towards Mars");
  EXPECT_NE(run.err.find("warning: vessel Pellum: its reference Sun is a vessel, not a celestial body"),
            std::string::npos)
      << run.err;
}

// ---------------------------------------------------------------------------------------------

// A scenario saved by an editor that starts it with a UTF-8 byte-order mark flies as without.
TEST(ScenarioTextTest, AByteOrderMarkIsNotPartOfTheFirstLine) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string plain = root.Write("plain.scn", kSolarScenario);
  const std::string marked = root.Write("marked.scn", std::string("\xEF\xBB\xBF") + kSolarScenario);
  Fly(root, {plain, "--steps", "2", "--quiet", "--csv", root.Path("plain.csv")});
  Fly(root, {marked, "--steps", "2", "--quiet", "--csv", root.Path("marked.csv")});
  const std::string table = ReadFile(root.Path("plain.csv"));
  EXPECT_NE(table.find("Emitter"), std::string::npos) << table;
  EXPECT_EQ(ReadFile(root.Path("marked.csv")), table);
}

// ---------------------------------------------------------------------------------------------

enum class MeshFile { Present, NoMeshesFolder, NoFile, AFolder };

struct MeshCase {
  const char* label;
  MeshFile mesh;
};

void PrintTo(const MeshCase& c, std::ostream* out) { *out << c.label; }

class MeshTest : public ::testing::TestWithParam<MeshCase> {};

TEST_P(MeshTest, AMeshThatCannotBeReadIsWarnedAboutAndTheVesselFliesWithout) {
  const MeshCase& c = GetParam();
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::filesystem::path mesh = root.Folder() / "Meshes" / "Corvane" / "Pellum.msh";
  if (c.mesh == MeshFile::NoMeshesFolder) {
    std::filesystem::remove_all(root.Folder() / "Meshes");
  } else if (c.mesh == MeshFile::NoFile) {
    std::filesystem::remove(mesh);
  } else if (c.mesh == MeshFile::AFolder) {
    std::filesystem::remove(mesh);
    std::filesystem::create_directories(mesh);
  }
  const std::string file = root.Write("mesh.scn", kSolarScenario);
  const SimResult run = Fly(root, {file, "--steps", "2", "--keys", "1:press:K", "--csv", root.Path("mesh.csv")});

  const bool present = c.mesh == MeshFile::Present;
  EXPECT_EQ(run.out.find("mesh Corvane\\Pellum loaded (") != std::string::npos, present) << run.out;
  EXPECT_EQ(run.err.find("corvane-sim: warning: mesh \"Corvane\\Pellum\"") != std::string::npos, !present) << run.err;
  if (present) {
    EXPECT_EQ(run.out.find("loaded (0 bytes)"), std::string::npos) << run.out;
  }
  // With a mesh or without, the emitter aims and launches.
  const CsvTable csv = ReadCsv(root.Path("mesh.csv"));
  ASSERT_EQ(csv.Step(2).size(), 5u);
  ExpectAimedAt(csv.At(2, kEmitter), csv.At(2, kMars).Position(), c.label);
}

INSTANTIATE_TEST_SUITE_P(Meshes, MeshTest,
                         ::testing::Values(MeshCase{"Present", MeshFile::Present},
                                           MeshCase{"NoMeshesFolder", MeshFile::NoMeshesFolder},
                                           MeshCase{"NoFile", MeshFile::NoFile},
                                           MeshCase{"AFolder", MeshFile::AFolder}),
                         [](const ::testing::TestParamInfo<MeshCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------

TEST(KeyTest, HoldingKWhileAnotherKeyIsPressedLaunchesAgainFromTheFocusVessel) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string file = root.Write("hold.scn", kSolarScenario);
  Fly(root,
      {file, "--steps", "6", "--keys", "1:hold:K,3:hold:A,4:release:K,5:release:A", "--csv", root.Path("hold.csv")});

  const CsvTable csv = ReadCsv(root.Path("hold.csv"));
  EXPECT_EQ(csv.Step(2).size(), 5u) << "K down launched one pulse from the emitter";
  for (long step = 3; step <= 6; ++step) {
    EXPECT_EQ(csv.Step(step).size(), 6u) << "A down with K held launched one more, and nothing else did";
  }
  const CsvRow first = csv.At(2, kFirstPulse);
  const CsvRow second = csv.At(3, kFirstPulse + 1);
  EXPECT_EQ(second.Text("name"), "Pellum");
  EXPECT_EQ(second.Text("rbody"), "Sun");
  // Launched by the first pulse, which had the focus, from where it was when A went down at the
  // start of step 3; by the end of that step it has flown one step at its own velocity.
  ExpectNear(Minus(second.Position(), second.Velocity()), first.Position(), 1e-3, "from the first pulse");
  const VECTOR3 relative = Minus(second.Velocity(), first.Velocity());
  EXPECT_NEAR(Norm(relative), kSpeedOfLight, 1e-4);
  ExpectNear(Unit(relative), Unit(Minus(csv.At(2, kMars).Position(), first.Position())), 1e-12, "towards Mars");
  EXPECT_EQ(csv.At(3, kFirstPulse + 1).Text("focus"), "1");
  EXPECT_EQ(csv.At(3, kFirstPulse).Text("focus"), "0");
  EXPECT_EQ(csv.At(3, kEmitter).Text("focus"), "0");
}

// While K is held every buffered-key event launches, another key going up as well as down: the
// callback reads K's entry in the table, not the event.
TEST(KeyTest, WhileKIsHeldAnotherKeysPressAndReleaseLaunchEach) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string file = root.Write("press.scn", kSolarScenario);
  Fly(root, {file, "--steps", "4", "--keys", "1:hold:K,3:press:A", "--csv", root.Path("press.csv")});
  const CsvTable csv = ReadCsv(root.Path("press.csv"));
  EXPECT_EQ(csv.Step(2).size(), 5u) << "K down: one pulse";
  EXPECT_EQ(csv.Step(4).size(), 7u) << "A down and A up with K held: two more";
}

// A target is looked up once, at the vessel's set-up: one listed after its emitter does not
// exist yet then and is never found. The host saw the lookup fail and sees the name appear: it
// says so in one warning naming both vessels and the fix.
TEST(TargetLookupTest, ATargetListedAfterItsEmitterIsNeverFoundAndTheHostSaysSo) {
  const TestRoot root(std::string("TARGET = Late\n"));
  const std::string file =
      root.Write("late.scn", std::string(kSolarScenario) + "VESSEL Late:Corvane\nRPOS 1e11 1e11 0\nEND\n");
  const SimResult run = Fly(root, {file, "--steps", "2", "--keys", "1:press:K", "--csv", root.Path("late.csv")});
  const CsvTable csv = ReadCsv(root.Path("late.csv"));
  ASSERT_EQ(csv.Step(2).size(), 5u) << "no pulse: the emitter has no target";
  ExpectIdentity(csv.At(2, kEmitter), "the emitter never turns");
  EXPECT_EQ(run.err,
            "corvane-sim: warning: vessel Emitter (id 3) looked up \"Late\" in ConfigureClass, before vessel Late (id "
            "4) existed, and found nothing; a vessel's set-up finds only the objects made before it: list Late before "
            "Emitter in the scenario\n");

  // Listed first, it is found, and nothing is said.
  const std::string first =
      root.Write("first.scn", std::string("BODY Sun 0 0 0 0 0 0\nVESSEL Late:Corvane\nRPOS 1e11 1e11 0\nEND\n") +
                                  "VESSEL Emitter:Corvane\nRPOS 1e9 0 0\nEND\n");
  const SimResult found = Fly(root, {first, "--steps", "1", "--csv", root.Path("first.csv")});
  EXPECT_EQ(found.err, "");
  const CsvTable aimed = ReadCsv(root.Path("first.csv"));
  ExpectAimedAt(aimed.At(1, 2), aimed.At(1, 1).Position(), "the emitter, at Late");
}

// The Sun is looked up at set-up too: a vessel named Sun listed after its emitter (no body of
// that name) is warned about as well, once, however many vessels asked.
TEST(TargetLookupTest, AVesselNamedSunListedAfterTheEmittersIsWarnedAboutOnce) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string file = root.Write("sun-late.scn",
                                      "BODY Mars 2e11 0 1.1e11 0 0 0\n"
                                      "VESSEL Emitter:Corvane\nRPOS 1e9 0 0\nEND\n"
                                      "VESSEL Second:Corvane\nRPOS 2e9 0 0\nEND\n"
                                      "VESSEL Sun:Corvane\nRPOS 0 0 0\nEND\n");
  const SimResult run = Fly(root, {file, "--steps", "1"});
  EXPECT_EQ(run.err,
            "corvane-sim: warning: vessel Emitter (id 1) (and 1 other vessel) looked up \"Sun\" in ConfigureClass, "
            "before vessel Sun (id 3) existed, and found nothing; a vessel's set-up finds only the objects made before "
            "it: list Sun before Emitter in the scenario\n");
}

// ---------------------------------------------------------------------------------------------

enum class Link { None, TargetFileOutside, ConfigFolderOutside, TargetFileInside, TargetIsAFolder };

struct TargetCase {
  const char* label;
  std::optional<std::string> target;  ///< target.ini content; with a link, the linked file's
  Link link;
  bool aims;            ///< whether the emitter finds its target
  const char* message;  ///< what stderr must say; empty = nothing in particular
};

void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.label; }

class TargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TargetTest, OnlyAReadableTargetInsideTheRootIsUsed) {
  const TargetCase& c = GetParam();
  const TestRoot root(c.link == Link::None ? c.target : std::nullopt);
  const std::filesystem::path outside = root.Folder().parent_path() / (root.Folder().filename().string() + "-outside");
  std::filesystem::create_directories(outside);
  if (c.link == Link::TargetFileOutside) {
    root.Write("../" + outside.filename().string() + "/target.ini", *c.target);
    std::filesystem::create_symlink(outside / "target.ini", root.Folder() / "Config/Corvane/target.ini");
  } else if (c.link == Link::ConfigFolderOutside) {
    root.Write("../" + outside.filename().string() + "/target.ini", *c.target);
    std::filesystem::remove(root.Folder() / "Config/Corvane");
    std::filesystem::create_directory_symlink(outside, root.Folder() / "Config/Corvane");
  } else if (c.link == Link::TargetIsAFolder) {
    std::filesystem::create_directories(root.Folder() / "Config/Corvane/target.ini");
  } else if (c.link == Link::TargetFileInside) {
    root.Write("Shared/target.ini", *c.target);
    std::filesystem::create_symlink("../../Shared/target.ini", root.Folder() / "Config/Corvane/target.ini");
  }
  // A body whose name is exactly 255 characters: the longest a target name can be.
  const std::string longName(255, 'M');
  const std::string file =
      root.Write("target.scn", std::string(kSolarScenario) + "BODY " + longName + " 3e11 0 0 0 0 0\n");
  const SimResult run = Fly(root, {file, "--steps", "2", "--keys", "1:press:K", "--csv", root.Path("target.csv")});
  std::filesystem::remove_all(outside);

  const CsvTable csv = ReadCsv(root.Path("target.csv"));
  const std::size_t objects = 5 + (c.aims ? 1 : 0);
  for (long step = 1; step <= 2; ++step) {
    ASSERT_EQ(csv.Step(step).size(), objects) << (c.aims ? "K launched a pulse" : "an idle vessel launches nothing");
    const CsvRow emitter = csv.At(step, 4);
    if (c.aims) {
      const long targetId = c.target->find(longName) != std::string::npos ? 3 : kMars;
      ExpectAimedAt(emitter, csv.At(step, targetId).Position(), c.label);
    } else {
      ExpectIdentity(emitter, c.label);
    }
  }
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TargetTest,
    ::testing::Values(TargetCase{"NoFile", std::nullopt, Link::None, false, "no file"},
                      TargetCase{"UnknownName", std::string("TARGET = Nowhere\n"), Link::None, false, ""},
                      TargetCase{"NoTargetItem", std::string("COLOUR = red\n"), Link::None, false, ""},
                      TargetCase{"LongestName", "TARGET = " + std::string(255, 'M') + "\n", Link::None, true, ""},
                      TargetCase{"NameTooLong", "TARGET = " + std::string(256, 'M') + "\n", Link::None, false,
                                 "longer than 255 characters"},
                      TargetCase{"FileLinkLeavesRoot", std::string("TARGET = Mars\n"), Link::TargetFileOutside, false,
                                 "leads outside the root folder"},
                      TargetCase{"FolderLinkLeavesRoot", std::string("TARGET = Mars\n"), Link::ConfigFolderOutside,
                                 false, "leads outside the root folder"},
                      TargetCase{"LinkInsideRoot", std::string("TARGET = Mars\n"), Link::TargetFileInside, true, ""},
                      // A byte-order mark, as editors on Windows write one, is not part of the first name.
                      TargetCase{"ByteOrderMark", std::string("\xEF\xBB\xBFTARGET = Mars\n"), Link::None, true, ""},
                      TargetCase{"ByteOrderMarkAndCrLf", std::string("\xEF\xBB\xBFTARGET = Mars\r\nTARGET = Sun\r\n"),
                                 Link::None, true, ""},
                      TargetCase{"TargetFileIsAFolder", std::nullopt, Link::TargetIsAFolder, false,
                                 "is a folder, not a file"}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------

std::string WithoutStep(const std::string& line) { return line.substr(line.find(',')); }

TEST(SaveTest, SavedScenarioLoadsBackToTheSameState) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string file = root.Write("save.scn", kSolarScenario);
  // Three steps, saved, then three more from the saved file, against six in one go.
  Fly(root, {file, "--steps", "6", "--keys", "1:press:K,3:hold:K,3:press:A", "--csv", root.Path("whole.csv")});
  Fly(root, {file, "--steps", "6", "--keys", "1:press:K,3:hold:K,3:press:A", "--csv", root.Path("again.csv")});
  Fly(root, {file, "--steps", "3", "--keys", "1:press:K,3:hold:K,3:press:A", "--save", root.Path("saved.scn")});
  Fly(root, {root.Path("saved.scn"), "--steps", "3", "--csv", root.Path("resumed.csv")});

  EXPECT_EQ(ReadFile(root.Path("whole.csv")), ReadFile(root.Path("again.csv"))) << "runs are bit for bit alike";
  const std::string saved = ReadFile(root.Path("saved.scn"));
  EXPECT_NE(saved.find("VESSEL Pellum:Corvane"), std::string::npos) << saved;
  const CsvTable whole = ReadCsv(root.Path("whole.csv"));
  const CsvTable resumed = ReadCsv(root.Path("resumed.csv"));
  for (long step = 1; step <= 3; ++step) {
    const std::vector<CsvRow> expected = whole.Step(step + 3);
    const std::vector<CsvRow> actual = resumed.Step(step);
    ASSERT_EQ(actual.size(), expected.size()) << "step " << step;
    ASSERT_GE(actual.size(), 6u) << "both pulses were saved";
    for (std::size_t i = 0; i < actual.size(); ++i) {
      EXPECT_EQ(WithoutStep(actual[i].line), WithoutStep(expected[i].line)) << "step " << step;
    }
  }
}

// A decimal below the smallest double is a finite number: it reads as the nearest double, a
// zero of its sign or a subnormal, in entries and state lines alike, and is written back so.
TEST(NumberTest, DecimalsBelowTheSmallestDoubleReadAsTheNearestOne) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string file = root.Write("tiny.scn",
                                      "BODY T 1e-330 0 1 0 0 0\n"
                                      "BODY U 2.4e-324 2.5e-324 -1e-400 0 0 0\n"
                                      "BODY Mars 2e11 0 1.1e11 0 0 0\n"
                                      "VESSEL E:Corvane\nRBODY T\nRPOS 1 -1e-330 4.9e-324\nEND\n");
  Fly(root, {file, "--steps", "1", "--csv", root.Path("tiny.csv"), "--save", root.Path("tiny-saved.scn")});
  const CsvTable csv = ReadCsv(root.Path("tiny.csv"));
  const double smallest = std::numeric_limits<double>::denorm_min();
  EXPECT_EQ(csv.At(1, 0).Text("x"), "0");
  EXPECT_EQ(csv.At(1, 1).Text("x"), "0");
  EXPECT_EQ(csv.At(1, 1).Number("y"), smallest);
  const std::string saved = ReadFile(root.Path("tiny-saved.scn"));
  for (const char* line : {"BODY T 0 0 1 0 0 0\n", "BODY U 0 5e-324 0 0 0 0\n", "RPOS 1 0 5e-324\n"}) {
    EXPECT_NE(saved.find(line), std::string::npos) << line << " in " << saved;
  }
}

// A body line's radius is kept: the saved scenario gives it again, and the 3-D view's data holds
// it (the view draws the body to it); a body without one has none in either.
TEST(BodyRadiusTest, IsSavedAndReachesTheView) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string file = root.Write("radius.scn",
                                      "BODY Sun 0 0 0 0 0 0\n"
                                      "BODY Earth 1.496e11 0 0 0 0 29780 6371000\n"
                                      "BODY Mars 2e11 0 1.1e11 0 0 0 3.3895e6\n"
                                      "VESSEL E:Corvane\nRBODY Earth\nRPOS 7000000 0 0\nEND\n");
  Fly(root, {file, "--steps", "2", "--save", root.Path("radius-saved.scn"), "--html", root.Path("radius.html")});
  const std::string saved = ReadFile(root.Path("radius-saved.scn"));
  for (const char* line : {"BODY Sun 0 0 0 0 0 0\n", " 29780 6371000\n", " 3389500\n"}) {
    EXPECT_NE(saved.find(line), std::string::npos) << line << " in " << saved;
  }
  const std::string page = ReadFile(root.Path("radius.html"));
  EXPECT_NE(page.find(R"("name":"Earth","class":"body","radius":6371000})"), std::string::npos);
  EXPECT_NE(page.find(R"("name":"Mars","class":"body","radius":3389500})"), std::string::npos);
  EXPECT_NE(page.find(R"("name":"Sun","class":"body"})"), std::string::npos);
}

// The numbers of the line that starts with keyword in the block of vessel name of a saved scenario.
VECTOR3 SavedVector(const std::string& saved, const std::string& name, const std::string& keyword) {
  const std::size_t block = saved.find("VESSEL " + name + ":");
  const std::size_t line = saved.find("\n" + keyword + " ", block);
  EXPECT_NE(block, std::string::npos) << saved;
  EXPECT_LT(line, saved.find("\nEND\n", block)) << keyword << " in the block of " << name << ": " << saved;
  if (block == std::string::npos || line == std::string::npos) {
    return VECTOR3{NAN, NAN, NAN};
  }
  char* end = nullptr;
  const char* numbers = saved.c_str() + line + keyword.size() + 2;
  VECTOR3 v{};
  v.x = std::strtod(numbers, &end);
  v.y = std::strtod(end, &end);
  v.z = std::strtod(end, &end);
  EXPECT_EQ(*end, '\n') << "three numbers: " << saved.substr(line, 100);
  return v;
}

// A vessel placed by orbital elements about Earth, whose gravitational parameter the host knows
// by its name (DE440's, 3.98600435507e14 m^3/s^2): the saved scenario gives its state as the
// RPOS and RVEL the elements make, and that saved scenario loads back to the same state.
TEST(ElementsTest, PlaceAVesselInOrbitAndAreSavedAsItsPositionAndVelocity) {
  constexpr double kEarthGm = 3.98600435507e14;
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string file = root.Write("elements.scn",
                                      "BODY Earth 0 0 0 0 0 0\n"
                                      "BODY Far 1e12 0 0 0 0 0 GM 1e14\n"
                                      "VESSEL Polar:Corvane\nRBODY Earth\nELEMENTS 1e7 0.3 90 0 90 0\nEND\n"
                                      "VESSEL Circle:Corvane\nRBODY Earth\nELEMENTS 7000000 0 0 0 0 90\nEND\n"
                                      "VESSEL Given:Corvane\nRBODY Far\nELEMENTS 1e7 0 0 0 0 0\nEND\n");
  Fly(root, {file, "--steps", "0", "--save", root.Path("elements-saved.scn")});
  const std::string saved = ReadFile(root.Path("elements-saved.scn"));
  EXPECT_EQ(saved.find("ELEMENTS"), std::string::npos) << "input only: " << saved;
  // Periapsis (7,000 km) over the north pole, the host's +y, moving towards -x at vis-viva's speed.
  constexpr double kPlace = 1e-6, kSpeed = 1e-9;  // m, m/s: rounding leaves nanometres
  ExpectNear(SavedVector(saved, "Polar", "RPOS"), VECTOR3{0, 7e6, 0}, kPlace, "Polar's position");
  ExpectNear(SavedVector(saved, "Polar", "RVEL"), VECTOR3{-std::sqrt(kEarthGm * (2 / 7e6 - 1 / 1e7)), 0, 0}, kSpeed,
             "Polar's velocity");
  // Inclination 0, a quarter turn on: from +x towards +z, as Earth goes about the Sun.
  ExpectNear(SavedVector(saved, "Circle", "RPOS"), VECTOR3{0, 0, 7e6}, kPlace, "Circle's position");
  ExpectNear(SavedVector(saved, "Circle", "RVEL"), VECTOR3{-std::sqrt(kEarthGm / 7e6), 0, 0}, kSpeed,
             "Circle's velocity");
  // About a body whose GM its line gives: the circle's speed is that GM's.
  ExpectNear(SavedVector(saved, "Given", "RVEL"), VECTOR3{0, 0, std::sqrt(1e14 / 1e7)}, kSpeed, "Given's velocity");

  Fly(root, {root.Path("elements-saved.scn"), "--steps", "0", "--save", root.Path("elements-again.scn")});
  EXPECT_EQ(ReadFile(root.Path("elements-again.scn")), saved) << "the saved state loads back bit for bit";
}

// A bad ELEMENTS line stops the run before the flight with its one line, naming the file and
// line, and exit status 1.
TEST(ElementsTest, ABadLineIsOneErrorNamingItsLine) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string file = root.Write("open-orbit.scn",
                                      "BODY Earth 0 0 0 0 0 0\n"
                                      "VESSEL V:Corvane\nRBODY Earth\nELEMENTS 1e7 1.2 0 0 0 0\nEND\n");
  const SimResult run =
      RunSim({"--root", root.Folder().string(), file, "--save", root.Path("never.scn")}, root.Folder().string());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("corvane-sim: error: ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  const std::string line =
      "open-orbit.scn:4: ELEMENTS: the eccentricity must be at least 0 and below 1 (a closed orbit), not 1.2\n";
  EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), line.size())), line) << run.err;
  EXPECT_FALSE(std::filesystem::exists(root.Path("never.scn")));
}

// ---------------------------------------------------------------------------------------------

struct ErrorCase {
  const char* label;
  std::vector<std::string> arguments;  ///< after the scenario file, if any
  std::optional<std::string> scenario;
  std::string message;  ///< what the one error line must say
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.label; }

class ErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTest, UserErrorsGiveOneLineAndKeepEarlierOutput) {
  const ErrorCase& c = GetParam();
  const TestRoot root(std::string("TARGET = Mars\n"));
  // A second module file, named for the class "Partial", that lacks the vessel factory.
  root.InstallModule(PartialModuleFile());
  const std::string earlier = root.Write("out.csv", "an earlier run's table\n");
  const std::string saved = root.Write("out.scn", "an earlier saved scenario\n");
  std::vector<std::string> arguments{"--root", root.Folder().string()};
  if (c.scenario) {
    arguments.push_back(root.Write("case.scn", *c.scenario));
  }
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  arguments.insert(arguments.end(), {"--csv", earlier, "--save", saved});
  const SimResult run = RunSim(arguments, root.Folder().string());

  EXPECT_NE(run.exitCode, 0);
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_EQ(run.err.rfind("corvane-sim: error: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err.substr(0, 1000);
  // Short, and nothing in it a terminal would take as a command.
  EXPECT_LT(run.err.size(), 500u) << run.err.substr(0, 1000);
  for (std::size_t i = 0; i + 1 < run.err.size(); ++i) {
    EXPECT_GE(static_cast<unsigned char>(run.err[i]), 0x20) << "byte " << i << ": " << run.err.substr(0, 1000);
    EXPECT_NE(run.err[i], '\x7f') << run.err.substr(0, 1000);
  }
  EXPECT_EQ(ReadFile(earlier), "an earlier run's table\n");
  EXPECT_EQ(ReadFile(saved), "an earlier saved scenario\n");
  EXPECT_FALSE(std::filesystem::exists(earlier + ".partial"));
}

const std::string kGoodHead = "BODY Sun 0 0 0 0 0 0\nBODY Mars 2e11 0 1.1e11 0 0 0\n";
constexpr std::size_t kExcerpt = 80;  // how much of a user's text an error quotes

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorTest,
    ::testing::Values(
        ErrorCase{"UnknownOption", {"--bogus"}, std::nullopt, "option --bogus: unknown option"},
        ErrorCase{"VersionWithAValue", {"--version=2"}, std::nullopt, "option --version: takes no value"},
        ErrorCase{"BadStepCount", {"--steps", "many"}, std::nullopt, "option --steps: \"many\""},
        ErrorCase{"NoLoadTime", {"--load-timeout", "0"}, std::nullopt, "option --load-timeout: \"0\" is not a number"},
        ErrorCase{"EndlessLoadTime", {"--load-timeout=inf"}, std::nullopt, "option --load-timeout: \"inf\""},
        ErrorCase{"BadKey", {"--keys", "1:press:NOPE"}, std::nullopt, "option --keys: key event \"1:press:NOPE\""},
        ErrorCase{"BadKeyInTheScenario",
                  {},
                  kGoodHead + "KEYS 1:press:K 2:push:K\n",
                  "case.scn:3: key event \"2:push:K\": unknown action \"push\" (use press, hold or release)\n"},
        ErrorCase{"UnknownFaultService",
                  {"--fail", "teleport:2"},
                  std::nullopt,
                  "option --fail: \"teleport\" is not a host service that can fail (open-file, read-item, load-mesh, "
                  "create-vessel, find-object) (see --help)\n"},
        ErrorCase{"FaultAfterNoNumberOfCalls",
                  {"--fail", "load-mesh:some"},
                  std::nullopt,
                  "option --fail: \"some\" is not a whole number of calls (see --help)\n"},
        ErrorCase{"MissingScenario", {"no-such.scn"}, std::nullopt, "no-such.scn: cannot read the scenario file"},
        ErrorCase{"ScenarioIsAFolder", {"."}, std::nullopt, ".: cannot read the scenario file"},
        ErrorCase{"EmptyScenario", {}, std::string(""), "case.scn: no BODY and no VESSEL entry"},
        ErrorCase{"ScenarioOfSettingsOnly",
                  {},
                  std::string("\xEF\xBB\xBF# nothing here\nSTEP 2\nSTEPS 5\n\n"),
                  "case.scn: no BODY and no VESSEL entry"},
        ErrorCase{"BadBodyLine", {}, std::string("BODY Sun 0 0 0 0 0 0\nBODY Mars 1 2\n"), "case.scn:2: BODY needs"},
        ErrorCase{"BadStateLine",
                  {},
                  kGoodHead + "VESSEL E:Corvane\nRBODY Sun\nRPOS 1 2\nEND\n",
                  "case.scn:5: RPOS needs three finite numbers"},
        ErrorCase{"BadElementsLine",
                  {},
                  kGoodHead + "VESSEL E:Corvane\nRBODY Sun\nELEMENTS 1.5e11 0.1 0 0 0\nEND\n",
                  "case.scn:5: ELEMENTS needs six finite numbers: a e i node argp M"},
        ErrorCase{"ElementsWithoutReference",
                  {},
                  kGoodHead + "VESSEL E:Corvane\nELEMENTS 1.5e11 0.1 0 0 0 0\nRBODY Sun\nEND\n",
                  "case.scn:4: ELEMENTS needs a reference body: put RBODY before it"},
        ErrorCase{"ElementsOfNoAxis",
                  {},
                  kGoodHead + "VESSEL E:Corvane\nRBODY Sun\nELEMENTS -1.5e11 0.1 0 0 0 0\nEND\n",
                  "case.scn:5: ELEMENTS: the semi-major axis must be a finite number of metres above 0, not -1.5e+11"},
        ErrorCase{
            "ElementsAboutABodyOfNoKnownGravity",
            {},
            kGoodHead + "BODY Far 1e12 0 0 0 0 0\nVESSEL E:Corvane\nRBODY Far\nELEMENTS 1e9 0.1 0 0 0 0\nEND\n",
            "case.scn:6: ELEMENTS: no gravitational parameter is known for the body \"Far\" (the Sun, the planets "
            "and the Moon have theirs by name; give another body's with GM on its line)"},
        ErrorCase{"UnknownReference",
                  {},
                  kGoodHead + "VESSEL E:Corvane\nRBODY Vulcan\nEND\n",
                  "case.scn:4: RBODY: no celestial body named \"Vulcan\""},
        ErrorCase{"BlockWithoutEnd",
                  {},
                  kGoodHead + "VESSEL E:Corvane\nRPOS 1 2 3\n",
                  "case.scn:3: VESSEL block without END"},
        ErrorCase{
            "GlobalStateOverflows",
            {},
            std::string("BODY Sun 0 0 0 0 0 0\nBODY Far 1e308 0 0 0 0 0\nVESSEL E:Corvane\nRBODY Far\n"
                        "RPOS 1e308 0 0\nEND\n"),
            "case.scn:3: vessel E: its reference body's position or velocity plus its own is not a finite number"},
        ErrorCase{"MissingModule", {}, kGoodHead + "VESSEL E:Nope\nEND\n", "no module file for vessel class \"Nope\""},
        // Names with control bytes would reach the table, the picture and the terminal.
        ErrorCase{"NulInABodyName",
                  {},
                  std::string("BODY Sun 0 0 0 0 0 0\nBODY Ma") + '\0' + "rs 1 2 3 0 0 0\n",
                  "case.scn:2: a body name must not contain ',' or control characters"},
        ErrorCase{"EscapeInAVesselName",
                  {},
                  kGoodHead + "VESSEL E\x1b[31m:Corvane\nEND\n",
                  "case.scn:3: a vessel name must not contain ',' or control characters"},
        ErrorCase{"BellInAVesselClass",
                  {},
                  kGoodHead + "VESSEL E:Corv\aane\nEND\n",
                  "case.scn:3: a vessel class must not contain ',' or control characters"},
        // Input is quoted as a short excerpt, control bytes escaped, whatever its length.
        ErrorCase{"AJunkLineOfAMegabyte",
                  {},
                  kGoodHead + std::string(1 << 20, 'j') + "\n",
                  "case.scn:3: unknown entry \"" + std::string(kExcerpt, 'j') + "...\""},
        ErrorCase{"BinaryJunk",
                  {},
                  kGoodHead + "\x1b]0;title\a\x01\x7f\xff\n",
                  "case.scn:3: unknown entry \"\\x1B]0;title\\x07\\x01\\x7F\\xFF\""},
        ErrorCase{"AnUnknownBodyOfAMegabyte",
                  {},
                  kGoodHead + "VESSEL E:Corvane\nRBODY " + std::string(1 << 20, 'b') + "\nEND\n",
                  "RBODY: no celestial body named \"" + std::string(kExcerpt, 'b') + "...\""},
        // Long, but within the 32,767 characters of a Windows command line, so that the case
        // runs against the Windows build as well.
        // One of two would be dropped without a word; an option where a file name should be is
        // a name forgotten.
        ErrorCase{"AnOutputGivenTwice",
                  {"--csv", "a.csv", "--csv", "b.csv"},
                  std::nullopt,
                  "option --csv: is given twice; give it once"},
        ErrorCase{"AnOptionWhereAFileNameShouldBe",
                  {"--csv", "--svg", "picture.svg"},
                  std::nullopt,
                  "option --csv: needs a value, not the option --svg (a value that starts with -- is given as "
                  "--csv=VALUE, a file as ./--svg)"},
        ErrorCase{"AnUnknownOptionOfTwentyThousandBytes",
                  {"--" + std::string(20000, 'o')},
                  std::nullopt,
                  "option --" + std::string(kExcerpt - 2, 'o') + "...: unknown option"},
        ErrorCase{"JunkInTheKeyScript",
                  {"--keys", "1:press:\x1b[2J" + std::string(5000, 'k')},
                  std::nullopt,
                  "unknown key \"\\x1B[2J"},
        ErrorCase{"MissingExport", {}, kGoodHead + "VESSEL E:Partial\nEND\n", "exports no ovcInit"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------

enum class Spelling { Same, DotPart, ParentPart, FileLink, HardLink };

struct SharedOutputCase {
  const char* label;
  const char* firstOption;
  const char* secondOption;
  Spelling spelling;  ///< how the second option names the first one's file
  bool exists;        ///< whether the file is there from an earlier run
  /// What the one line says: a file with other names is refused as such, whoever asks for it.
  const char* says = "name one file; each output needs a file of its own";
};

void PrintTo(const SharedOutputCase& c, std::ostream* out) { *out << c.label; }

class SharedOutputTest : public ::testing::TestWithParam<SharedOutputCase> {};

TEST_P(SharedOutputTest, TwoOutputsNamingOneFileAreRefusedBeforeAnythingIsWritten) {
  const SharedOutputCase& c = GetParam();
  const char* launcher = std::getenv("CORVANE_E2E_LAUNCHER");
  if (c.spelling == Spelling::FileLink && !c.exists &&
      ((launcher != nullptr && *launcher != '\0') || *CORVANE_E2E_DEFAULT_LAUNCHER != '\0')) {
    GTEST_SKIP() << "wine shows a link that leads to no file as no file at all";
  }
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string scenario = root.Write("shared.scn", kSolarScenario);
  const std::string earlier = c.exists ? root.Write("out/file", "an earlier output\n") : root.Path("out/file");
  std::filesystem::create_directories(root.Folder() / "out" / "sub");
  std::string second = earlier;
  switch (c.spelling) {
    case Spelling::Same:
      break;
    case Spelling::DotPart:
      second = root.Path("out/./file");
      break;
    case Spelling::ParentPart:
      second = root.Path("out/sub/../file");
      break;
    case Spelling::FileLink:
      second = root.Path("out/link");
      std::filesystem::create_symlink("file", second);
      break;
    case Spelling::HardLink:
      second = root.Path("out/hard");
      std::filesystem::create_hard_link(earlier, second);
      break;
  }
  const SimResult run = RunSim(
      {"--root", root.Folder().string(), scenario, "--steps", "2", c.firstOption, earlier, c.secondOption, second},
      root.Folder().string());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("corvane-sim: error: option", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  if (c.spelling != Spelling::HardLink) {
    for (const char* option : {c.firstOption, c.secondOption}) {
      EXPECT_NE(run.err.find(option), std::string::npos) << run.err;
    }
  }
  EXPECT_EQ(std::filesystem::exists(earlier), c.exists);
  if (c.exists) {
    EXPECT_EQ(ReadFile(earlier), "an earlier output\n");
  }
  for (const auto& entry : std::filesystem::directory_iterator(root.Folder() / "out")) {
    EXPECT_NE(entry.path().extension(), ".partial") << entry.path();
  }
  EXPECT_EQ(run.out.find("flying"), std::string::npos) << "nothing flew: " << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, SharedOutputTest,
    ::testing::Values(SharedOutputCase{"CsvAndSave", "--csv", "--save", Spelling::Same, true},
                      SharedOutputCase{"SvgAndCsv", "--svg", "--csv", Spelling::Same, true},
                      SharedOutputCase{"SaveAndSvgWithADotPart", "--save", "--svg", Spelling::DotPart, true},
                      SharedOutputCase{"CsvAndSaveWithAParentPart", "--csv", "--save", Spelling::ParentPart, true},
                      SharedOutputCase{"CsvAndSvgThroughALink", "--csv", "--svg", Spelling::FileLink, true},
                      SharedOutputCase{"SaveAndCsvThroughAHardLink", "--save", "--csv", Spelling::HardLink, true,
                                       "the file has 2 names (hard links)"},
                      // A link to a file not there yet leads where the output will be written.
                      SharedOutputCase{"NewFileThroughALink", "--save", "--csv", Spelling::FileLink, false},
                      SharedOutputCase{"NewFileForCsvAndSave", "--csv", "--save", Spelling::Same, false},
                      SharedOutputCase{"NewFileWithAParentPart", "--svg", "--save", Spelling::ParentPart, false}),
    [](const ::testing::TestParamInfo<SharedOutputCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------

// A root folder that is a loop of links is one line naming the option and why.
TEST(RootFolderTest, ALoopOfLinksIsNamed) {
  const TestRoot scratch(std::nullopt);
  std::filesystem::create_symlink("second", scratch.Folder() / "first");
  std::filesystem::create_symlink("first", scratch.Folder() / "second");
  const std::string loop = scratch.Path("first");
  const SimResult run = RunSim({"--root", loop}, scratch.Folder().string());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("corvane-sim: error: option --root " + loop + ": not a folder (", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
}

// A module file that is there but is refused, a link to one outside the root, is named as refused,
// not as missing.
TEST(RootFolderTest, AModuleFileLinkedFromOutsideTheRootIsRefusedAsSuch) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const TestRoot outside(std::nullopt);
  const std::filesystem::path module = ModuleFile();
  const std::string linkName = "Outsider" + module.extension().string();
  std::filesystem::create_symlink(outside.Folder() / "Modules" / module.filename(),
                                  root.Folder() / "Modules" / linkName);
  const std::string file = root.Write("case.scn", "BODY Sun 0 0 0 0 0 0\nVESSEL E:Outsider\nEND\n");
  const SimResult run = RunSim({"--root", root.Folder().string(), file}, root.Folder().string());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "corvane-sim: error: " + file + ":2: " + (root.Folder() / "Modules" / linkName).string() +
                         ": refused file name \"" + linkName + "\": a link leads outside the root folder\n");
}

TEST(DemoTest, NoArgumentsFliesTheBuiltInDemo) {
  const TestRoot scratch(std::nullopt);
  const SimResult run = RunSim({}, scratch.Folder().string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const char* expected :
       {"module Corvane loaded", "version 20100830", "vessel Emitter (Corvane", "key K down -> Emitter",
        "vessel Pellum (Corvane", "focus Emitter -> Pellum", "summary: 300 steps", "module Corvane unloaded"}) {
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
  }
}

// ---------------------------------------------------------------------------------------------

TEST(VersionTest, NamesTheProgramAndTheInterfaceTheModuleAnnounces) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  // The interface version the real module announces when this host loads it.
  const SimResult flight = Fly(root, {"--steps", "1"});
  const std::string announced = "version ";
  const std::size_t at = flight.out.find(announced);
  ASSERT_NE(at, std::string::npos) << flight.out;
  const std::string moduleVersion =
      flight.out.substr(at + announced.size(), flight.out.find(',', at) - at - announced.size());
  ASSERT_EQ(moduleVersion.size(), 8u) << "a yyyymmdd date: " << flight.out;

  // Given anywhere on the line, --version answers alone: no flight, no root folder needed.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--version"},
        std::vector<std::string>{"--root", root.Path("no-such-folder"), "--steps", "5", "--version"}}) {
    const SimResult run = RunSim(arguments, root.Folder().string());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string& out = run.out;
    const std::string firstLine = std::string("corvane-sim ") + CORVANE_E2E_VERSION + "\n";
    EXPECT_EQ(out.rfind(firstLine, 0), 0u) << out;
    const std::string secondLine = out.substr(std::min(out.size(), firstLine.size()));
    EXPECT_EQ(secondLine.rfind("module interface " + moduleVersion + " (", 0), 0u) << out;
    EXPECT_EQ(secondLine.size() - secondLine.rfind(")\n"), 2u) << "the interface date closes the line: " << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_EQ(out.find("loaded"), std::string::npos) << out;
  }
}

// A usage error of --check-binding ends with status 2, not 1, which is its verdict "not
// loadable"; an option of a flight given with it is refused, not ignored. Other options' errors
// keep status 1.
TEST(CheckBindingUsage, AUsageErrorGivesOneLineAndStatusTwo) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  struct UsageCase {
    std::vector<std::string> arguments;
    int status;
    std::string line;
  };
  const std::string flies = ": does not go with --check-binding, which loads and flies nothing";
  const std::vector<UsageCase> cases = {
      {{"--check-binding", "m.dll"},
       2,
       "option --check-binding: needs --against EXECUTABLE, the executable to check against (see --help)"},
      {{"--against", "host.exe"}, 2, "option --against: belongs to --check-binding MODULE (see --help)"},
      {{"--check-binding"}, 2, "option --check-binding: needs a value (see --help)"},
      {{"--check-binding=m.dll", "--against", "host.exe", "--bogus"}, 2, "option --bogus: unknown option (see --help)"},
      {{"--check-binding", "m.dll", "--against", "host.exe", "--csv", "x.csv"},
       2,
       "option --csv" + flies + "; give it alone with --against (see --help)"},
      {{"--steps", "3", "--check-binding", "m.dll", "--against", "host.exe"},
       2,
       "option --steps" + flies + "; give it alone with --against (see --help)"},
      {{"--check-binding", "m.dll", "--against", "host.exe", "--fail", "open-file"},
       2,
       "option --fail" + flies + "; give it alone with --against (see --help)"},
      {{"flight.scn", "--check-binding", "m.dll", "--against", "host.exe"},
       2,
       "scenario file flight.scn" + flies + " (see --help)"},
      {{"--steps", "x"}, 1, "option --steps: \"x\" is not a whole number (see --help)"},
  };
  for (const UsageCase& row : cases) {
    const SimResult run = RunSim(row.arguments, root.Folder().string());
    EXPECT_EQ(run.exitCode, row.status) << row.line;
    EXPECT_EQ(run.err, "corvane-sim: error: " + row.line + "\n");
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
