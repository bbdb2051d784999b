// The world with the real module loaded in-process: what the host does with a state relative to
// a vessel, and the warning for a lookup by name that found nothing before the name was made.
#include "sim/world/world.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

/// The build folder is a host root folder: the module in Modules/, TARGET = Mars in Config/.
class WorldTest : public ::testing::Test {
 protected:
  static WorldSettings Settings(std::ostream& warnings) {
    WorldSettings settings;
    settings.root = CORVANE_ROOT_DIR;
    settings.diagnostics.warnings = &warnings;
    return settings;
  }
  static VesselBlock Block(const std::string& name, const std::string& position) {
    VesselBlock block;
    block.name = name;
    block.className = "Corvane";
    block.lines = {"RPOS " + position};
    block.lineNumbers = {2};
    block.line = 1;
    return block;
  }
  static VESSELSTATUS2 Status(OBJHANDLE reference, const VECTOR3& position, const VECTOR3& velocity) {
    VESSELSTATUS2 status;
    std::memset(&status, 0, sizeof status);
    status.version = 2;
    status.rbody = reference;
    status.rpos = position;
    status.rvel = velocity;
    return status;
  }

  std::ostringstream warnings;
};

TEST_F(WorldTest, AStateRelativeToAVesselIsTakenFromWhereItIsAndFliesInTheGlobalFrame) {
  World world(Settings(warnings));
  const OBJHANDLE earth = world.AddBody("Earth", {1.5e11, 0, 0}, {0, 0, 3e4});
  const auto* anchor =
      static_cast<const SimObject*>(world.CreateVessel("Anchor", "Corvane", Status(earth, {7e6, 0, 0}, {0, 7500, 0})));
  ASSERT_NE(anchor, nullptr);
  ASSERT_EQ(anchor->reference, earth);
  warnings.str("");

  const auto* made = static_cast<const SimObject*>(
      world.CreateVessel("Rider", "Corvane", Status(const_cast<SimObject*>(anchor), {1, 2, 3}, {-4, 5, -6})));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->reference, nullptr);
  const VECTOR3 position = world.GlobalPosition(*made);
  const VECTOR3 velocity = world.GlobalVelocity(*made);
  EXPECT_EQ(position.x, 1.5e11 + 7e6 + 1);
  EXPECT_EQ(position.y, 2.0);
  EXPECT_EQ(position.z, 3.0);
  EXPECT_EQ(velocity.x, -4.0);
  EXPECT_EQ(velocity.y, 7500.0 + 5);
  EXPECT_EQ(velocity.z, 3e4 - 6);
  EXPECT_NE(warnings.str().find("vessel Rider: its reference Anchor is a vessel, not a celestial body"),
            std::string::npos)
      << warnings.str();
}

TEST_F(WorldTest, ANameMadeInFlightAfterALookupFoundNothingIsWarnedAboutOnce) {
  World world(Settings(warnings));
  world.AddBody("Mars", {2e11, 0, 1.1e11}, {0, 0, 0});
  // No Sun: the emitter's set-up looks for one in vain.
  world.LoadVessel(Block("Emitter", "1e9 0 0"), "case.scn");
  ASSERT_EQ(warnings.str(), "");
  ASSERT_NE(world.CreateVessel("Sun", "Corvane", Status(nullptr, {0, 0, 0}, {0, 0, 0})), nullptr);
  EXPECT_EQ(warnings.str(),
            "corvane-sim: warning: vessel Emitter (id 1) looked up \"Sun\" in ConfigureClass, before vessel Sun (id 2) "
            "existed, and found nothing: Sun was made in flight, after that lookup\n");
  // Said once: a second of the name, and one found, say nothing.
  warnings.str("");
  ASSERT_NE(world.CreateVessel("Sun", "Corvane", Status(nullptr, {1, 0, 0}, {0, 0, 0})), nullptr);
  world.LoadVessel(Block("Later", "2e9 0 0"), "case.scn");
  EXPECT_EQ(warnings.str(), "");
}

// What the 3-D view is told of each vessel's aim: the names its callbacks looked up, found or
// not, in the order first asked, and which vessels have flown a step.
TEST_F(WorldTest, TheNamesEachVesselLookedUpAndTheVesselsThatFlewTheLastStepAreNoted) {
  World world(Settings(warnings));
  world.AddBody("Mars", {2e11, 0, 1.1e11}, {0, 0, 0});
  world.LoadVessel(Block("Emitter", "1e9 0 0"), "case.scn");
  const SimObject& emitter = *world.Vessels()[0];
  EXPECT_EQ(world.NamesLookedUpBy(emitter), (std::vector<std::string>{"Mars", "Sun"}));  // Sun not found
  EXPECT_TRUE(world.NamesLookedUpBy(*world.Bodies()[0]).empty());
  EXPECT_EQ(world.VesselsInLastStep(), 0u);
  world.Step(1.0);
  EXPECT_EQ(world.VesselsInLastStep(), 1u);
  // Made between steps: it flies from the next one.
  ASSERT_NE(world.CreateVessel("Rider", "Corvane", Status(nullptr, {1e9, 1, 0}, {0, 0, 0})), nullptr);
  EXPECT_EQ(world.VesselsInLastStep(), 1u);
  world.Step(1.0);
  EXPECT_EQ(world.VesselsInLastStep(), 2u);
  EXPECT_EQ(world.NamesLookedUpBy(emitter), (std::vector<std::string>{"Mars", "Sun"}));  // asked again, noted once
  world.Shutdown();
}

}  // namespace
