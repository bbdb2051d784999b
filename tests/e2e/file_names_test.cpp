// End-to-end checks of file names with characters outside any one code page (here "rüt火星"):
// a root folder, a scenario and output files so named reach the host whole, on Windows too,
// where the narrow command line and file calls would turn them into "rüt??"; and the messages
// name such files whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim_process.h"
#include "test_root.h"

namespace fs = std::filesystem;

namespace {

// "rüt火星": a Latin letter beyond ASCII and two Chinese ones, in UTF-8.
const std::string kName = "r\xc3\xbct\xe7\x81\xab\xe6\x98\x9f";

const char kScenario[] =
    "STEP 1\n"
    "STEPS 5\n"
    "KEYS 2:press:K\n"
    "BODY Sun 0 0 0 0 0 0\n"
    "BODY Mars 2e11 0 1.1e11 -11500 0 20900\n"
    "VESSEL Emitter:Corvane\n"
    "RPOS 1.496e11 0 7000000\n"
    "END\n";

// The root folder's layout copied into a folder of its own under root, named name.
fs::path CopyOfTheRoot(const TestRoot& root, const std::string& name) {
  fs::path copy = root.Folder() / fs::u8path(name);
  fs::create_directory(copy);
  for (const char* part : {"Modules", "Config", "Meshes"}) {
    fs::copy(root.Folder() / part, copy / part, fs::copy_options::recursive);
  }
  return copy;
}

TEST(FileNameTest, ARootFolderScenarioAndOutputsNamedBeyondTheCodePageAreFlownAndWritten) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const fs::path named = CopyOfTheRoot(root, kName);
  const std::string folder = root.Folder().string();
  const std::string namedFolder = named.string();
  const std::string scenario = root.Write("flight.scn", kScenario);
  const std::string namedScenario = root.Write(kName + "/" + kName + ".scn", kScenario);

  const SimResult plain =
      RunSim({"--root", folder, scenario, "--csv", root.Path("table.csv"), "--save", root.Path("end.scn")}, folder);
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  const std::string table = namedFolder + "/" + kName + ".csv";
  const std::string saved = namedFolder + "/" + kName + "-end.scn";
  const SimResult run = RunSim({"--root", namedFolder, namedScenario, "--csv", table, "--save", saved}, folder);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("from root folder " + fs::path(namedFolder).generic_string() + ":"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("key K down -> Emitter"), std::string::npos) << run.out;
  const std::string expected = ReadFile(root.Path("table.csv"));
  ASSERT_NE(expected, "");
  EXPECT_EQ(ReadFile(table), expected);
  EXPECT_EQ(ReadFile(saved), ReadFile(root.Path("end.scn")));
}

struct NamedErrorCase {
  const char* label;
  std::vector<std::string> arguments;  ///< ROOT stands for the root folder so named
  std::string named;                   ///< the file the line names, under ROOT
  const char* why;                     ///< what the line says of it
  int exitCode;
};

void PrintTo(const NamedErrorCase& c, std::ostream* out) { *out << c.label; }

class NamedErrorTest : public ::testing::TestWithParam<NamedErrorCase> {};

TEST_P(NamedErrorTest, TheLineNamesTheFileWhole) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const fs::path named = CopyOfTheRoot(root, kName);
  fs::remove(named / "Meshes" / "Corvane" / "Pellum.msh");
  const std::string namedFolder = fs::path(named).generic_string();
  std::vector<std::string> arguments;
  for (const std::string& argument : GetParam().arguments) {
    arguments.push_back(argument.rfind("ROOT", 0) == 0 ? namedFolder + argument.substr(4) : argument);
  }
  const SimResult run = RunSim(arguments, root.Folder().string());
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
  const std::string line = namedFolder + "/" + GetParam().named + GetParam().why;
  EXPECT_NE(run.err.find(line), std::string::npos) << line << "\nin: " << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Names, NamedErrorTest,
    ::testing::Values(NamedErrorCase{"MissingRootFolder", {"--root", "ROOT/" + kName}, kName, ": not a folder", 1},
                      NamedErrorCase{"MissingScenario",
                                     {"--root", "ROOT", "ROOT/" + kName + ".scn"},
                                     kName + ".scn",
                                     ": cannot read the scenario file",
                                     1},
                      NamedErrorCase{"OutputInAMissingFolder",
                                     {"--root", "ROOT", "--csv", "ROOT/" + kName + "/t.csv"},
                                     kName + "/t.csv",
                                     ": ",
                                     1},
                      NamedErrorCase{
                          "MeshUnderTheRoot", {"--root", "ROOT", "--steps", "1"}, "Meshes/Corvane/Pellum.msh", "", 0}),
    [](const ::testing::TestParamInfo<NamedErrorCase>& info) { return std::string(info.param.label); });

}  // namespace
