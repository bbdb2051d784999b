// The world with the real module loaded in-process: what the host does with a state relative to
// a vessel, and the warning for a lookup by name that found nothing before the name was made.
#include "sim/world/world.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sim/platform/module_loader.h"

namespace {

// One file name each, as a module gives it: the path it resolves to under the root folder, or why
// not, and whether that is a refusal of the name rather than a file that is not there.
struct NameCase {
  const char* label;
  PathRoot root;
  const char* fname;
  const char* path;     ///< under the root folder; empty: none
  const char* problem;  ///< with ROOT for the root folder; empty: none
  bool refused;
};

TEST(RootFolderTest, ResolvesNamesInsideTheRootAndSaysWhyOthersHaveNoPath) {
  std::random_device random;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("corvane-root-folder-" + std::to_string(random()));
  const std::filesystem::path outside = folder.string() + "-outside";
  std::filesystem::create_directories(folder / "Config" / "Corvane");
  std::filesystem::create_directories(outside);
  std::ofstream(folder / "Config" / "Corvane" / "target.ini") << "TARGET = Mars\n";
  std::ofstream(outside / "elsewhere.cfg") << "TARGET = Mars\n";
  std::filesystem::create_symlink(outside / "elsewhere.cfg", folder / "Config" / "elsewhere.cfg");
  const RootFolder root(folder);

  const NameCase cases[] = {
      {"Backslashes", CONFIG, "Corvane\\target.ini", "Config/Corvane/target.ini", "", false},
      {"SlashesAndDots", CONFIG, "./Corvane/./target.ini", "Config/Corvane/target.ini", "", false},
      {"FromTheRoot", ROOT, "Config\\Corvane\\target.ini", "Config/Corvane/target.ini", "", false},
      {"NoSuchFile", CONFIG, "Corvane\\none.ini", "", "no file ROOT/Config/Corvane/none.ini", false},
      {"Empty", CONFIG, "", "", "refused file name \"\": empty name", true},
      {"Absolute", CONFIG, "\\etc\\passwd", "",
       "refused file name \"\\etc\\passwd\": absolute paths leave the root folder", true},
      {"Drive", CONFIG, "C:target.ini", "",
       "refused file name \"C:target.ini\": drive and stream names leave the root folder", true},
      {"Parent", CONFIG, "..\\Modules\\x.so", "",
       "refused file name \"..\\Modules\\x.so\": \"..\" leaves the root folder", true},
      {"EmptyPart", CONFIG, "Corvane\\\\target.ini", "",
       "refused file name \"Corvane\\\\target.ini\": empty path component", true},
      {"LinkOutside", CONFIG, "elsewhere.cfg", "",
       "refused file name \"elsewhere.cfg\": a link leads outside the root folder", true},
      {"UnknownFolder", static_cast<PathRoot>(99), "x", "", "refused file name \"x\": unknown folder code 99", true},
  };
  for (const NameCase& c : cases) {
    const Result<std::filesystem::path> found = root.Resolve(c.root, c.fname);
    ASSERT_EQ(found.has_value(), *c.path != '\0') << c.label << ": " << (found ? found->string() : found.error());
    if (found) {
      EXPECT_EQ(*found, folder / c.path) << c.label;
      continue;
    }
    std::string problem = c.problem;
    const std::size_t at = problem.find("ROOT");
    if (at != std::string::npos) {
      problem.replace(at, 4, folder.string());
    }
    EXPECT_EQ(found.error(), problem) << c.label;
    EXPECT_EQ(RootFolder::IsRefusal(found.error()), c.refused) << c.label;
  }
  std::filesystem::remove_all(folder);
  std::filesystem::remove_all(outside);
}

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

// A host that flies one world after another (a fuzzer, a benchmark) while something else keeps
// the module mapped finds the module loaded each time: each world's load opens the module file
// and must close it again, or the host runs out of descriptors after some thousand worlds.
TEST_F(WorldTest, WorldAfterWorldWithTheModuleMappedElsewhereLeavesNoDescriptorOpen) {
  const std::string module = std::string(CORVANE_ROOT_DIR) + "/Modules/Corvane.so";
  void* held = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(held, nullptr) << dlerror();
  const auto openDescriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
  };
  const auto fly = [this] {
    World world(Settings(warnings));
    world.AddBody("Sun", {0, 0, 0}, {0, 0, 0});
    world.LoadVessel(Block("Probe", "1 2 3"), "test");
    world.Step(1.0);
  };
  fly();  // anything opened once for good (the target file's first reading, say) is open now
  const auto before = openDescriptors();
  for (int world = 0; world < 20; ++world) {
    fly();
  }
  EXPECT_EQ(openDescriptors(), before);
  dlclose(held);
}

// The loader keeps the name of a world's descriptor as a second name of a module mapped
// elsewhere, and the name outlives the descriptor: another module file opened later on that
// number must still be loaded itself, not be handed the module of that name.
TEST_F(WorldTest, AModuleFileOpenedOnTheNumberOfAnEarlierLoadIsLoadedItself) {
  const std::string module = std::string(CORVANE_ROOT_DIR) + "/Modules/Corvane.so";
  void* held = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(held, nullptr) << dlerror();
  {
    World world(Settings(warnings));
    world.LoadVessel(Block("Probe", "1 2 3"), "test");
  }
  // A file of its own (the same bytes, another file), opened on the lowest free number: the one
  // the world's load had.
  const std::filesystem::path twin =
      std::filesystem::temp_directory_path() / ("corvane-twin-" + std::to_string(getpid()) + ".so");
  std::filesystem::copy_file(module, twin, std::filesystem::copy_options::overwrite_existing);
  Result<ModuleFile> file = ModuleFile::Open(twin, ModuleFile::Copy::None);
  ASSERT_TRUE(file) << file.error();
  Result<ModuleLibrary> library = ModuleLibrary::Open(std::move(*file));
  ASSERT_TRUE(library) << library.error();
  EXPECT_NE(reinterpret_cast<void*>(library->Find("ovcInit")), dlsym(held, "ovcInit"))
      << "the twin was handed the module mapped elsewhere";
  *library = ModuleLibrary();
  std::filesystem::remove(twin);
  dlclose(held);
}

TEST_F(WorldTest, AStatusRecordOfAnotherVersionMakesNoVesselAndIsWarnedAbout) {
  World world(Settings(warnings));
  VESSELSTATUS2 status = Status(nullptr, {1, 2, 3}, {0, 0, 0});
  status.version = 1;
  EXPECT_EQ(world.CreateVessel("Old", "Corvane", status), nullptr);
  EXPECT_TRUE(world.Vessels().empty());
  EXPECT_EQ(warnings.str(),
            "corvane-sim: warning: oapiCreateVesselEx: status record version 1 (only version 2 is known)\n");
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
