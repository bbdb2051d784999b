// End-to-end checks of the size limit of each kind of file corvane-sim reads whole: a scenario,
// a module file, a configuration file, a mesh over its limit is refused by name, with the limit,
// before any of it is read; and of a scenario within its limit that the memory cannot hold. The
// files are sparse: gigabytes on the disk's books, none of it written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "csv_table.h"
#include "sim_process.h"
#include "test_root.h"

namespace {

constexpr long kMars = 1, kEmitter = 2;
constexpr std::uint64_t kMebibyte = std::uint64_t{1} << 20;
constexpr std::uint64_t kSparseSize = std::uint64_t{3} << 30;  // more than any limit, and than a 32-bit count

// Sun and Mars, and an emitter with the focus.
const char kScenario[] =
    "BODY Sun 0 0 0 0 0 0\n"
    "BODY Mars 2e11 0 1.1e11 0 0 0\n"
    "VESSEL Emitter:Corvane\nRPOS 1e9 0 0\nEND\n";

// The Windows host, the one run as an .exe, is a 32-bit program: its scenarios have a smaller limit.
bool ThirtyTwoBitHost() {
  const std::string path = SimFile();
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".exe") == 0;
}
std::uint64_t ScenarioLimit() { return (ThirtyTwoBitHost() ? 256 : 1024) * kMebibyte; }
std::string ScenarioLimitText() { return ThirtyTwoBitHost() ? "256 MiB" : "1 GiB"; }

// A file of size bytes that holds nothing but a hole: no block of it is written.
void MakeSparse(const std::filesystem::path& file, std::uint64_t size) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc).close();
  std::filesystem::resize_file(file, size);
}

enum class Outcome {
  Error,  ///< the run ends: one error line, exit 1, the earlier output kept
  Idle,   ///< the run flies, exit 0; the emitter has no target: it never turns and K launches nothing
  Flies,  ///< the run flies, exit 0; the emitter aims and launches as ever
};

struct OversizeCase {
  const char* label;
  std::string file;     ///< in the root folder; "case.scn" is the scenario flown, "Modules/" the module file
  std::string reading;  ///< what the line says between the file's name and its size
  std::string limit;    ///< as the line names it; "" = the scenario's
  Outcome outcome;
};

void PrintTo(const OversizeCase& c, std::ostream* out) { *out << c.label; }

class OversizeTest : public ::testing::TestWithParam<OversizeCase> {};

TEST_P(OversizeTest, AFileOverItsLimitIsRefusedInOneLineNamingTheFileAndTheLimit) {
  const OversizeCase& c = GetParam();
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string scenario = root.Write("case.scn", kScenario);
  const std::string file =
      c.file == "Modules/" ? c.file + std::filesystem::path(ModuleFile()).filename().string() : c.file;
  MakeSparse(root.Path(file), kSparseSize);
  const std::string earlier = root.Write("out.csv", "an earlier run's table\n");
  const SimResult run =
      RunSim({"--root", root.Folder().string(), scenario, "--steps", "2", "--keys", "1:press:K", "--csv", earlier},
             root.Folder().string());

  // The file by the name it was reached under, its size and the limit, in one line.
  const std::string refusal = file + ": " + c.reading + std::to_string(kSparseSize) + " bytes, over the limit of " +
                              (c.limit.empty() ? ScenarioLimitText() : c.limit);
  EXPECT_NE(run.err.find(refusal), std::string::npos) << run.err;
  if (c.outcome == Outcome::Error) {
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err.rfind("corvane-sim: error: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(ReadFile(earlier), "an earlier run's table\n");
    return;
  }
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("corvane-sim: warning: "), std::string::npos) << run.err;
  const CsvTable csv = ReadCsv(earlier);
  const bool idle = c.outcome == Outcome::Idle;
  EXPECT_EQ(csv.Step(2).size(), idle ? 3u : 4u) << (idle ? "an idle vessel launches nothing" : "K launched a pulse");
  EXPECT_EQ(IsIdentity(csv.At(2, kEmitter)), idle) << "the emitter turns only with a target";
  if (!idle) {
    const CsvRow emitter = csv.At(2, kEmitter);
    const VECTOR3 mars = csv.At(2, kMars).Position();
    const VECTOR3 z = emitter.ZAxis();
    const VECTOR3 to{mars.x - emitter.Number("x"), mars.y - emitter.Number("y"), mars.z - emitter.Number("z")};
    EXPECT_GT(z.x * to.x + z.y * to.y + z.z * to.z, 0.0) << "+z towards Mars";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, OversizeTest,
    ::testing::Values(OversizeCase{"Scenario", "case.scn", "cannot read the scenario file: ", "", Outcome::Error},
                      OversizeCase{"ModuleFile", "Modules/", "cannot read the module file: ", "256 MiB",
                                   Outcome::Error},
                      OversizeCase{"TargetIni", "Config/Corvane/target.ini", "", "1 MiB", Outcome::Idle},
                      OversizeCase{"ClassConfig", "Config/Corvane.cfg", "", "1 MiB", Outcome::Flies},
                      OversizeCase{"Mesh", "Meshes/Corvane/Pellum.msh", "", "64 MiB", Outcome::Flies}),
    [](const ::testing::TestParamInfo<OversizeCase>& info) { return std::string(info.param.label); });

// The limit is the largest scenario that is read, not one byte less: a scenario of 1 GiB (256 MiB
// for the 32-bit host) flies (a comment line runs through the hole to its end), one of a byte
// more is refused.
TEST(ScenarioLimitTest, AScenarioOfExactlyTheLimitFliesAndOneByteMoreIsRefused) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::uint64_t limit = ScenarioLimit();
  const std::string scenario = root.Write("limit.scn", std::string(kScenario) + "# and a long comment:");
  std::filesystem::resize_file(scenario, limit - 1);
  std::ofstream(scenario, std::ios::binary | std::ios::app) << '\n';
  ASSERT_EQ(std::filesystem::file_size(scenario), limit);

  const SimResult flown =
      RunSim({"--root", root.Folder().string(), scenario, "--steps", "1", "--quiet", "--csv", root.Path("limit.csv")},
             root.Folder().string());
  EXPECT_EQ(flown.exitCode, 0) << flown.err.substr(0, 1000);
  EXPECT_EQ(ReadCsv(root.Path("limit.csv")).Step(1).size(), 3u);

  std::filesystem::resize_file(scenario, limit + 1);
  const SimResult refused = RunSim({"--root", root.Folder().string(), scenario}, root.Folder().string());
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("limit.scn: cannot read the scenario file: " + std::to_string(limit + 1) +
                             " bytes, over the limit of " + ScenarioLimitText()),
            std::string::npos)
      << refused.err;
}

// A scenario within its limit for which the process has no memory: the line says so, naming the
// file, whether there is no room for its bytes or for what is read from them. The address space
// is bounded with ulimit -v, which only a run of the Linux host without the sanitizers (whose
// shadow memory takes terabytes of it) can start under.
struct NoMemoryCase {
  const char* label;
  std::string head;  ///< the scenario's first bytes; a hole of NUL bytes follows to its size
  std::string tail;  ///< and its last ones
  std::uint64_t size;
  std::string message;  ///< after the scenario's name
};

void PrintTo(const NoMemoryCase& c, std::ostream* out) { *out << c.label; }

class NoMemoryTest : public ::testing::TestWithParam<NoMemoryCase> {};

TEST_P(NoMemoryTest, AScenarioTheMemoryCannotHoldIsOneLineNamingIt) {
  const char* launcher = std::getenv("CORVANE_E2E_LAUNCHER");
  if ((launcher != nullptr && *launcher != '\0') || *CORVANE_E2E_DEFAULT_LAUNCHER != '\0' || kSanitized) {
    GTEST_SKIP() << "the address space is bounded for the Linux host without the sanitizers only";
  }
  const NoMemoryCase& c = GetParam();
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string scenario = root.Write("case.scn", c.head);
  std::filesystem::resize_file(scenario, c.size - c.tail.size());
  std::ofstream(scenario, std::ios::binary | std::ios::app) << c.tail;
  ASSERT_EQ(std::filesystem::file_size(scenario), c.size);
  const std::string earlier = root.Write("out.csv", "an earlier run's table\n");

  // 512 MiB of address space, for the run alone: the host needs a tenth of it.
  setenv("CORVANE_E2E_LAUNCHER", "ulimit -v 524288;", 1);
  const SimResult run = RunSim({"--root", root.Folder().string(), scenario, "--csv", earlier}, root.Folder().string());
  unsetenv("CORVANE_E2E_LAUNCHER");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "corvane-sim: error: " + scenario + ": " + c.message + "\n");
  EXPECT_EQ(ReadFile(earlier), "an earlier run's table\n");
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, NoMemoryTest,
    ::testing::Values(
        // Its 900 MiB do not fit at all.
        NoMemoryCase{"ItsBytes", "BODY Sun 0 0 0 0 0 0\n#", "\n", 900 * kMebibyte,
                     "cannot read the scenario file: not enough memory to read it (943718400 bytes)"},
        // Its 300 MiB fit, but not once more for the vessel block's line that holds them.
        NoMemoryCase{"ItsVesselBlock", "BODY Sun 0 0 0 0 0 0\nVESSEL E:Corvane\n", "\nEND\n", 300 * kMebibyte,
                     "ran out of memory reading the scenario (314572800 bytes)"}),
    [](const ::testing::TestParamInfo<NoMemoryCase>& info) { return std::string(info.param.label); });

}  // namespace
