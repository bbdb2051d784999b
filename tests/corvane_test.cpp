#include "vessel/corvane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "simulator_api/module_exports.h"
#include "tests/recording_host.h"

namespace {

using geometry::Length;
using geometry::operator+;

constexpr double kSpeedOfLight = 299792458.0;

// Destroys a vessel through the module's own factory, as the host does.
struct FactoryDelete {
  void operator()(VESSEL* vessel) const { ovcExit(vessel); }
};
using VesselPointer = std::unique_ptr<VESSEL, FactoryDelete>;

class CorvaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.Reset();
    self = host.MakeHandle("self");
    sun = host.AddObject("Sun", {0, 0, 0});
    target = host.AddObject("Mars", {0, 0, 1e11});
    host.Place(self, {0, 0, 0});
    host.targetItem = "Mars";
    host.ownStatus.rbody = sun;
  }

  // A vessel made by ovcInit and set up, with the record of both steps cleared.
  Corvane& MakeConfiguredVessel() {
    vessel.reset(ovcInit(self, 1));
    Corvane& corvane = *static_cast<Corvane*>(vessel.get());
    corvane.ConfigureClass(nullptr);
    host.calls.clear();
    return corvane;
  }

  // Launches one pulse from a fresh vessel whose own record says it is at rpos, moving at rvel
  // (m, m/s) relative to rbody (null: the global frame), the host's creation succeeding: the
  // record the pulse was created with, or null (a failed expectation) unless exactly one was.
  const VESSELSTATUS2* LaunchOnePulseFrom(OBJHANDLE rbody, const VECTOR3& rpos, const VECTOR3& rvel) {
    host.ownStatus.rbody = rbody;
    host.ownStatus.rpos = rpos;
    host.ownStatus.rvel = rvel;
    Corvane& corvane = MakeConfiguredVessel();
    host.createResult = host.MakeHandle("pulse");
    host.createdRecords.clear();

    corvane.LaunchPulse();

    EXPECT_EQ(host.createdRecords.size(), 1u);
    return host.createdRecords.size() == 1 ? &host.createdRecords[0] : nullptr;
  }

  static std::array<char, 256> KeyboardWith(std::initializer_list<std::pair<int, unsigned char>> keys) {
    std::array<char, 256> table{};
    for (const auto& [key, state] : keys) {
      table.at(key) = static_cast<char>(state);
    }
    return table;
  }

  RecordingHost& host = RecordingHost::Get();
  OBJHANDLE self = nullptr;
  OBJHANDLE sun = nullptr;
  OBJHANDLE target = nullptr;
  VesselPointer vessel;
};

TEST_F(CorvaneTest, FactoryBuildsAndDeletesTheWholeObject) {
  VESSEL* made = ovcInit(self, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<Corvane*>(made), nullptr);
  EXPECT_EQ(made->GetHandle(), self);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"VESSEL(self,0)", "VESSEL2(self,0)"}));

  host.calls.clear();
  ovcExit(made);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"~VESSEL2(self)", "~VESSEL(self)"}));

  host.calls.clear();
  ovcExit(nullptr);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(CorvaneTest, AHostWhoseVesselOutgrowsItsRoomIsRefusedWithOneMessage) {
  struct Case {
    std::size_t hostData;
    bool refused;
    bool destroyed;  ///< by the module, when refused: the host's data ended before its fields
  };
  // At most 8 bytes past the guard, into the module's first field: the object ends soon after.
  static_assert(sizeof(Corvane) >= sizeof(VESSEL2) + 8);
  const std::size_t guardEnd = kHostDataRoom + kHostDataGuard;
  for (const Case c : {Case{0, false, false}, Case{kHostDataRoom, false, false}, Case{kHostDataRoom + 1, true, true},
                       Case{512, true, true}, Case{guardEnd - 1, true, true}, Case{guardEnd, true, false},
                       Case{guardEnd + 8, true, false}}) {
    host.hostDataBytes = c.hostData;
    host.calls.clear();
    testing::internal::CaptureStderr();
    VESSEL* made = ovcInit(self, 1);
    const std::string message = testing::internal::GetCapturedStderr();
    if (!c.refused) {
      EXPECT_NE(made, nullptr) << c.hostData;
      EXPECT_EQ(message, "") << c.hostData;
      ovcExit(made);
      continue;
    }
    EXPECT_EQ(made, nullptr) << c.hostData;
    // What the module leaves the host: up to the guard, as the object lays out. The last byte the
    // host changed is as far as the guard shows: within it, or its end.
    const std::size_t room = static_cast<std::size_t>(
        static_cast<const VESSEL2*>(static_cast<Corvane*>(host.lastVesselObject))->hostDataGuard -
        static_cast<const unsigned char*>(host.lastVesselObject));
    const std::size_t found = room - kHostDataRoom + std::min(c.hostData, guardEnd);
    EXPECT_EQ(message, "Corvane: the host's VESSEL2 holds at least " + std::to_string(found) +
                           " bytes, more than the " + std::to_string(room) +
                           " the module leaves it before its own fields: the vessel is refused (ovcInit returns "
                           "null)\n")
        << c.hostData;
    const std::vector<std::string> destroyed = {"VESSEL(self,1)", "VESSEL2(self,1)", "~VESSEL2(self)", "~VESSEL(self)"};
    const std::vector<std::string> left = {"VESSEL(self,1)", "VESSEL2(self,1)"};
    EXPECT_EQ(host.calls, c.destroyed ? destroyed : left) << c.hostData;
    if (!c.destroyed) {
      // Left by the module (the host's destructor would read the module's fields as its data);
      // the test's host gives the memory back itself.
      ::operator delete(host.lastVesselObject);
    }
  }
  host.hostDataBytes = 0;
}

TEST_F(CorvaneTest, ConfigureClassMakesEveryCallWithItsValuesInOrder) {
  const std::vector<std::string> expected = {
      "SetSize(2)",
      "SetEmptyMass(1e-05)",
      "SetPMI(1,1,1)",
      "SetCrossSections(1,1,1)",
      "SetRotDrag(0,0,0)",
      "SetTouchdownPoints(0,0,1,-1,0,-1,1,0,-1)",
      "SetSurfaceFrictionCoeff(0.07,0.3)",
      "SetCW(0.09,0.09,2,1.4)",
      "EnableTransponder(1)",
      "InitNavRadios(4)",
      "SetCameraOffset(0,0,0)",
      "SetVisibilityLimit(0,0.002)",
      "SetAlbedoRGB(1,1,1)",
      "SetGravityGradientDamping(0)",
      "SetWingAspect(0)",
      "SetWingEffectiveness(0)",
      "SetMaxWheelbrakeForce(2e+05)",
      "SetBankMomentScale(0)",
      "SetPitchMomentScale(0)",
      "oapiLoadMeshGlobal(Corvane\\Pellum)",
      "AddMesh(mesh,null)",
      "SetMeshVisibilityMode(7,1)",
      "oapiOpenFile(Corvane\\target.ini,0,1)",
      "oapiReadItem_string(file,TARGET)",
      "oapiCloseFile(file,0)",
      "oapiGetObjectByName(Mars)",
      "oapiGetObjectByName(Sun)",
      "oapiCreateAnnotation(0,1,0,0,1)",
      "oapiAnnotationSetPos(note,0,0,10,10)",
  };
  // The first emitter and a later pulse are set up alike.
  for (const char* which : {"emitter", "pulse"}) {
    SCOPED_TRACE(which);
    host.calls.clear();
    VesselPointer made(ovcInit(self, 1));
    host.calls.clear();
    auto& corvane = *static_cast<Corvane*>(made.get());
    corvane.ConfigureClass(host.MakeHandle("class config"));
    EXPECT_EQ(host.calls, expected);
    EXPECT_EQ(corvane.speed, kSpeedOfLight);
    EXPECT_EQ(corvane.hTarget, target);
    EXPECT_EQ(corvane.hSun, sun);
    EXPECT_EQ(corvane.hMesh, host.mesh);
    EXPECT_EQ(corvane.meshIndex, 7u);
    EXPECT_EQ(corvane.hNote, host.note);
    EXPECT_EQ(host.itemBufferWasZero, std::vector<bool>{true});
    host.itemBufferWasZero.clear();
  }
}

TEST_F(CorvaneTest, ConfigurationChangesReachOnlyLaterVessels) {
  VesselPointer first(ovcInit(self, 1));
  static_cast<Corvane*>(first.get())->ConfigureClass(nullptr);
  OBJHANDLE venus = host.AddObject("Venus", {1, 2, 3});
  host.targetItem = "Venus";
  VesselPointer second(ovcInit(host.MakeHandle("second"), 1));
  static_cast<Corvane*>(second.get())->ConfigureClass(nullptr);
  EXPECT_EQ(static_cast<Corvane*>(first.get())->hTarget, target);
  EXPECT_EQ(static_cast<Corvane*>(second.get())->hTarget, venus);
}

// Whatever goes wrong with the configuration file, the vessel ends up with no target, asks for
// no object under a name it did not read, and closes every file it opened.
TEST_F(CorvaneTest, UnreadableTargetLeavesTheVesselWithoutATarget) {
  struct TargetCase {
    const char* name;
    bool fileOpens;
    std::optional<std::string> item;
    std::optional<char> overrun;
    std::vector<std::string> fileCalls;
  };
  const std::vector<std::string> readAndClose = {"oapiOpenFile(Corvane\\target.ini,0,1)",
                                                 "oapiReadItem_string(file,TARGET)", "oapiCloseFile(file,0)"};
  const TargetCase cases[] = {
      {"no file", false, "Mars", std::nullopt, {"oapiOpenFile(Corvane\\target.ini,0,1)"}},
      {"no TARGET item", true, std::nullopt, std::nullopt, readAndClose},
      {"empty value", true, "", std::nullopt, readAndClose},
      {"value of 256 characters", true, std::string(256, 'M'), std::nullopt, readAndClose},
      {"reader overruns the terminator", true, std::nullopt, 'M', readAndClose},
      {"unknown name", true, "Vulcan", std::nullopt, readAndClose},
  };
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.name);
    host.openFileSucceeds = c.fileOpens;
    host.targetItem = c.item;
    host.overrunItemWith = c.overrun;
    host.calls.clear();
    VesselPointer made(ovcInit(self, 1));
    auto& corvane = *static_cast<Corvane*>(made.get());
    corvane.ConfigureClass(nullptr);

    EXPECT_EQ(corvane.hTarget, nullptr);
    EXPECT_EQ(corvane.hSun, sun);
    std::vector<std::string> fileCalls = host.CallsStartingWith("oapiOpenFile");
    for (const char* prefix : {"oapiReadItem_string", "oapiCloseFile"}) {
      for (const std::string& call : host.CallsStartingWith(prefix)) {
        fileCalls.push_back(call);
      }
    }
    EXPECT_EQ(fileCalls, c.fileCalls);
    const std::vector<std::string> lookups = host.CallsStartingWith("oapiGetObjectByName");
    const bool nameWasRead = std::string(c.name) == "unknown name";
    EXPECT_EQ(lookups.size(), nameWasRead ? 2u : 1u);
    EXPECT_EQ(lookups.back(), "oapiGetObjectByName(Sun)");

    // Idle: never turns, launches nothing, still takes the K event.
    host.calls.clear();
    corvane.AfterStep(0, 1, 0);
    auto keys = KeyboardWith({{kKeyK, kKeyHeld}});
    EXPECT_EQ(corvane.OnBufferedKey(kKeyK, true, keys.data()), 1);
    EXPECT_TRUE(host.calls.empty());
  }
}

TEST_F(CorvaneTest, LoadStateHandsEveryLineOnInOrder) {
  Corvane& corvane = MakeConfiguredVessel();
  VESSELSTATUS2 status{};
  host.Name(&status, "status");
  host.scenarioLines = {"STATUS Orbiting Sun", "RPOS 1 2 3", "", "  odd line with spaces ", "AROT 0 0 0"};
  FILEHANDLE scenario = host.MakeHandle("scenario");
  corvane.LoadState(scenario, &status);
  EXPECT_EQ(host.CallsStartingWith("ParseScenarioLineEx"),
            (std::vector<std::string>{"ParseScenarioLineEx(STATUS Orbiting Sun,status)",
                                      "ParseScenarioLineEx(RPOS 1 2 3,status)", "ParseScenarioLineEx(,status)",
                                      "ParseScenarioLineEx(  odd line with spaces ,status)",
                                      "ParseScenarioLineEx(AROT 0 0 0,status)"}));
  EXPECT_EQ(host.CallsStartingWith("oapiReadScenario_nextline").size(), 6u) << "reads until the block ends";

  host.calls.clear();
  host.scenarioLines.clear();
  host.nextScenarioLine = 0;
  corvane.LoadState(scenario, &status);
  EXPECT_EQ(host.calls, std::vector<std::string>{"oapiReadScenario_nextline(scenario)"});
}

TEST_F(CorvaneTest, SaveStateWritesTheDefaultStateOnly) {
  Corvane& corvane = MakeConfiguredVessel();
  corvane.SaveState(host.MakeHandle("scenario"));
  EXPECT_EQ(host.calls, std::vector<std::string>{"SaveDefaultState(scenario)"});
}

TEST_F(CorvaneTest, AfterStepTurnsToTheTarget) {
  Corvane& corvane = MakeConfiguredVessel();
  host.Place(target, {5, 0, 0});
  corvane.AfterStep(10.0, 0.1, 55000.0);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"oapiGetGlobalPos(self)", "oapiGetGlobalPos(Mars)",
                                                  "SetRotationMatrix(0,-0,1,0,1,0,-1,0,0)"}));
}

TEST_F(CorvaneTest, BufferedKeyLaunchesWhileKIsHeld) {
  struct KeyCase {
    const char* name;
    DWORD key;
    bool down;
    std::array<char, 256> keyboard;
    int taken;
  };
  const KeyCase cases[] = {
      {"K pressed", kKeyK, true, KeyboardWith({{kKeyK, kKeyHeld}}), 1},
      {"K held while another key is pressed", 0x1E, true, KeyboardWith({{kKeyK, kKeyHeld}, {0x1E, kKeyHeld}}), 1},
      {"K held while another key is released", 0x1E, false, KeyboardWith({{kKeyK, kKeyHeld | 0x01}}), 1},
      {"K released", kKeyK, false, KeyboardWith({{kKeyK, 0x01}}), 0},
      {"K up, another key down", 0x1E, true, KeyboardWith({{0x1E, kKeyHeld}, {kKeyK + 1, kKeyHeld}}), 0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Corvane& corvane = MakeConfiguredVessel();
    host.createdRecords.clear();
    std::array<char, 256> keyboard = c.keyboard;
    EXPECT_EQ(corvane.OnBufferedKey(c.key, c.down, keyboard.data()), c.taken);
    EXPECT_EQ(host.createdRecords.size(), static_cast<std::size_t>(c.taken));
  }
}

// The example launch: at rest, target straight along +z. The emitter turns to the identity and
// the pulse's record holds exactly version 2, the Sun, free flight, the position and c along +z.
TEST_F(CorvaneTest, LaunchBuildsTheExactPulseRecordAndFocusesTheNewVessel) {
  Corvane& corvane = MakeConfiguredVessel();
  OBJHANDLE pulse = host.MakeHandle("new pulse");
  host.AddObject("Pellum", {9, 9, 9});  // an older pulse under the same name
  host.createResult = pulse;
  host.ownStatus.rpos = {0, 0, 0};
  host.ownStatus.rvel = {0, 0, 0};
  host.ownStatus.arot = {1, 2, 3};  // nothing but position and velocity is copied

  corvane.LaunchPulse();

  EXPECT_EQ(host.calls,
            (std::vector<std::string>{"oapiGetGlobalPos(self)", "oapiGetGlobalPos(Mars)",
                                      "SetRotationMatrix(1,0,0,0,1,0,0,0,1)", "GetStatusEx(self)",
                                      "oapiCreateVesselEx(Pellum,Corvane)", "oapiSetFocusObject(new pulse)"}));
  ASSERT_EQ(host.createdRecords.size(), 1u);
  VESSELSTATUS2 expected;
  std::memset(&expected, 0, sizeof expected);
  expected.version = 2;
  expected.rbody = sun;
  expected.status = 0;
  expected.rvel = {0, 0, kSpeedOfLight};
  // Byte for byte, padding included: the module fills the whole record with zeros first.
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
  EXPECT_EQ(std::memcmp(&host.createdRecords[0], &expected, sizeof expected), 0);
}

TEST_F(CorvaneTest, PulseVelocityAddsTheEmittersAndIsNotLimited) {
  Corvane& corvane = MakeConfiguredVessel();
  host.createResult = host.MakeHandle("pulse");
  host.Place(self, {1e11, 0, 0});
  host.Place(target, {1e11, 0, 5e11});
  host.ownStatus.rpos = {1e11, 0, 0};
  host.ownStatus.rvel = {3e4, -2e3, 1e8};
  corvane.LaunchPulse();
  ASSERT_EQ(host.createdRecords.size(), 1u);
  const VESSELSTATUS2& record = host.createdRecords[0];
  EXPECT_EQ(record.rpos.x, 1e11);
  EXPECT_EQ(record.rvel.x, 3e4);
  EXPECT_EQ(record.rvel.y, -2e3);
  EXPECT_EQ(record.rvel.z, kSpeedOfLight + 1e8);
  EXPECT_GT(Length(record.rvel), kSpeedOfLight);
}

// An emitter reported relative to another body, or to none (the global frame), launches from
// its own place: that frame's offset and velocity from the Sun are added, so the Sun-referenced
// pulse starts where the emitter is, at c plus the emitter's global velocity.
TEST_F(CorvaneTest, LaunchShiftsTheEmittersFrameToTheSun) {
  struct FrameCase {
    const char* name;
    bool earthReferenced;  ///< else no reference body: the global frame
    VECTOR3 sunPosition, sunVelocity;
    VECTOR3 rpos, rvel;  ///< the emitter's status, in its own frame
    VECTOR3 expectedRpos, expectedRvel;
  };
  const FrameCase cases[] = {
      {"relative to Earth",
       true,
       {10, 20, 30},
       {1, 2, 3},
       {7e6, 0, 0},
       {0, 7500, 0},
       {7e6 + (1.5e11 - 10), -20.0, -30.0},
       {-1.0, 7500.0 - 2, kSpeedOfLight + (29780.0 - 3)}},
      {"global frame, Sun away from the origin",
       false,
       {1e9, -2e9, 3e9},
       {0, 0, 0},
       {4e9, 5e9, -6e9},
       {100, 0, 0},
       {3e9, 7e9, -9e9},
       {100, 0, kSpeedOfLight}},
      {"global frame, Sun moving",
       false,
       {0, 0, 0},
       {5000, 0, 0},
       {4e9, 0, 0},
       {0, -30, 0},
       {4e9, 0, 0},
       {-5000, -30, kSpeedOfLight}},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    host.Place(sun, c.sunPosition, c.sunVelocity);
    OBJHANDLE earth = host.AddObject("Earth", {1.5e11, 0, 0}, {0, 0, 29780});
    const VECTOR3 frameOrigin = c.earthReferenced ? VECTOR3{1.5e11, 0, 0} : VECTOR3{0, 0, 0};
    const VECTOR3 emitterAt{frameOrigin.x + c.rpos.x, frameOrigin.y + c.rpos.y, frameOrigin.z + c.rpos.z};
    host.Place(self, emitterAt);
    host.Place(target, {emitterAt.x, emitterAt.y, emitterAt.z + 1e12});
    const VESSELSTATUS2* launched = LaunchOnePulseFrom(c.earthReferenced ? earth : nullptr, c.rpos, c.rvel);
    ASSERT_NE(launched, nullptr);
    const VESSELSTATUS2& record = *launched;
    EXPECT_EQ(record.rbody, sun);
    EXPECT_EQ(record.rpos.x, c.expectedRpos.x);
    EXPECT_EQ(record.rpos.y, c.expectedRpos.y);
    EXPECT_EQ(record.rpos.z, c.expectedRpos.z);
    EXPECT_EQ(record.rvel.x, c.expectedRvel.x);
    EXPECT_EQ(record.rvel.y, c.expectedRvel.y);
    EXPECT_EQ(record.rvel.z, c.expectedRvel.z);
  }
}

// The record is relative to whatever object "Sun" names, a body or a vessel (a scenario may hold
// a vessel of that name and no such body): its place and velocity added back give the emitter's
// global place, and c along the aim plus the emitter's global velocity. A host that takes the
// record relative to that object, as the interface means it, so launches from the emitter.
TEST_F(CorvaneTest, ThePulsesRecordRelativeToTheSunIsTheEmittersGlobalState) {
  struct SunCase {
    const char* name;
    VECTOR3 sunPosition, sunVelocity;
    int emitterFrame;  ///< 0: the global frame, 1: Earth, 2: the Sun itself
  };
  const SunCase cases[] = {
      {"a Sun 1e9 m away, emitter in the global frame", {1e9, 0, 0}, {0, 0, 0}, 0},
      {"a moving Sun far out, emitter relative to Earth", {3e12, -4e11, 5e10}, {2e4, -3e3, 7}, 1},
      {"emitter relative to the Sun itself", {-1e9, 2e9, 0}, {0, 5e3, 0}, 2},
  };
  const VECTOR3 earthPosition{1.5e11, 0, 0};
  const VECTOR3 earthVelocity{0, 0, 29780};
  for (const SunCase& c : cases) {
    SCOPED_TRACE(c.name);
    host.Place(sun, c.sunPosition, c.sunVelocity);
    OBJHANDLE earth = host.AddObject("Earth", earthPosition, earthVelocity);
    const VECTOR3 framePosition = c.emitterFrame == 1 ? earthPosition : c.emitterFrame == 2 ? c.sunPosition : VECTOR3{};
    const VECTOR3 frameVelocity = c.emitterFrame == 1 ? earthVelocity : c.emitterFrame == 2 ? c.sunVelocity : VECTOR3{};
    const VECTOR3 rpos{7e6, -3e5, 2e4};
    const VECTOR3 rvel{10, 7500, -3};
    const VECTOR3 emitterAt = framePosition + rpos;
    host.Place(self, emitterAt, frameVelocity + rvel);
    host.Place(target, emitterAt + VECTOR3{0, 0, 1e12});
    const OBJHANDLE frame = c.emitterFrame == 1 ? earth : c.emitterFrame == 2 ? sun : nullptr;
    const VESSELSTATUS2* launched = LaunchOnePulseFrom(frame, rpos, rvel);
    ASSERT_NE(launched, nullptr);
    const VESSELSTATUS2& record = *launched;
    EXPECT_EQ(record.rbody, sun);
    const VECTOR3 placed = record.rpos + c.sunPosition;
    const VECTOR3 moving = record.rvel + c.sunVelocity;
    const VECTOR3 expectedVelocity = frameVelocity + rvel + VECTOR3{0, 0, kSpeedOfLight};
    const double tolerance = 1e-3;  // m and m/s: rounding of sums of numbers up to 3e12
    EXPECT_NEAR(placed.x, emitterAt.x, tolerance);
    EXPECT_NEAR(placed.y, emitterAt.y, tolerance);
    EXPECT_NEAR(placed.z, emitterAt.z, tolerance);
    EXPECT_NEAR(moving.x, expectedVelocity.x, tolerance);
    EXPECT_NEAR(moving.y, expectedVelocity.y, tolerance);
    EXPECT_NEAR(moving.z, expectedVelocity.z, tolerance);
  }
}

TEST_F(CorvaneTest, LaunchIsSkippedWhereItCannotBeSound) {
  struct SkipCase {
    const char* name;
    bool hasSun;
    VECTOR3 targetPosition;
    OBJHANDLE createResult;
    bool turns;
    bool creates;
  };
  const double max = std::numeric_limits<double>::max();
  OBJHANDLE made = host.MakeHandle("made");
  const SkipCase cases[] = {
      {"no Sun: turns, creates nothing", false, {0, 0, 1e11}, made, true, false},
      {"target at the emitter's place", true, {0, 0, 0}, made, false, false},
      {"difference overflows", true, {-max, 0, max}, made, false, false},
      {"creation fails: nothing focused", true, {0, 0, 1e11}, nullptr, true, true},
  };
  for (const SkipCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.hasSun) {
      host.objectsByName.erase("Sun");
    }
    host.Place(self, {max, 0, 0});
    host.Place(target, c.targetPosition);
    if (std::string(c.name) != "difference overflows") {
      host.Place(self, {0, 0, 0});
    }
    host.createResult = c.createResult;
    Corvane& corvane = MakeConfiguredVessel();
    host.createdRecords.clear();

    corvane.LaunchPulse();
    corvane.AimAtTarget();

    EXPECT_EQ(host.CallsStartingWith("SetRotationMatrix").size(), c.turns ? 2u : 0u);
    EXPECT_EQ(host.CallsStartingWith("oapiCreateVesselEx").size(), c.creates ? 1u : 0u);
    EXPECT_TRUE(host.CallsStartingWith("oapiSetFocusObject").empty());
    host.objectsByName["Sun"] = sun;
  }
}

}  // namespace
