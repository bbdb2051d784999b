// End-to-end checks of corvane-sim under bad conditions: host services that fail on purpose
// (--fail), and a module that breaks the host's rules, which the strict host must stop with an
// error naming the call. Neither may crash the simulator or lose an earlier output file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "csv_table.h"
#include "sim_process.h"
#include "test_root.h"
#include "xml_check.h"

namespace {

constexpr long kMars = 1, kEmitter = 2, kSecondEmitter = 3;

// Sun and Mars, and two emitters; the first has the focus.
const char kTwoEmitters[] =
    "BODY Sun 0 0 0 0 0 0\n"
    "BODY Mars 2e11 0 1.1e11 0 0 0\n"
    "VESSEL Emitter:Corvane\nRPOS 1e9 0 0\nEND\n"
    "VESSEL Second:Corvane\nRPOS -1e9 0 0\nEND\n";

// No sanitizer report, no crash: the simulator ended by itself.
void ExpectNoSanitizerReport(const SimResult& run) {
  for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "Segmentation"}) {
    EXPECT_EQ(run.err.find(report), std::string::npos) << run.err;
  }
}

// ---------------------------------------------------------------------------------------------

struct FaultCase {
  const char* label;
  const char* fail;        ///< the --fail value
  bool emitterAims;        ///< the first emitter turns to Mars
  bool secondAims;         ///< the second emitter does
  std::size_t pulses;      ///< vessels created by the two K events
  const char* logMessage;  ///< what the event log must say
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.label; }

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, AFailingHostServiceLeavesTheVesselIdleOrSkipsTheLaunch) {
  const FaultCase& c = GetParam();
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string scenario = root.Write("fault.scn", kTwoEmitters);
  // K goes down at step 1 (a launch from the emitter), and A at step 2 while K is still held (a
  // launch from whichever vessel has the focus then).
  const std::vector<std::string> arguments{
      "--root", root.Folder().string(), scenario, "--steps", "3", "--keys", "1:hold:K,2:hold:A", "--fail", c.fail,
      "--csv",  root.Path("fault.csv")};
  const SimResult run = RunSim(arguments, root.Folder().string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ExpectNoSanitizerReport(run);
  EXPECT_NE(run.out.find(c.logMessage), std::string::npos) << run.out;

  const CsvTable csv = ReadCsv(root.Path("fault.csv"));
  ASSERT_EQ(csv.Step(3).size(), 4 + c.pulses);
  EXPECT_EQ(!IsIdentity(csv.At(3, kEmitter)), c.emitterAims) << "emitter";
  EXPECT_EQ(!IsIdentity(csv.At(3, kSecondEmitter)), c.secondAims) << "second emitter";
  for (std::size_t pulse = 0; pulse < c.pulses; ++pulse) {
    const CsvRow row = csv.At(3, 4 + static_cast<long>(pulse));
    EXPECT_EQ(row.Text("name"), "Pellum");
    EXPECT_EQ(row.Text("rbody"), "Sun");
  }
  if (c.emitterAims) {
    const CsvRow emitter = csv.At(3, kEmitter);
    const VECTOR3 toMars{csv.At(3, kMars).Number("x") - emitter.Number("x"),
                         csv.At(3, kMars).Number("y") - emitter.Number("y"),
                         csv.At(3, kMars).Number("z") - emitter.Number("z")};
    EXPECT_GT(toMars.x * emitter.ZAxis().x + toMars.y * emitter.ZAxis().y + toMars.z * emitter.ZAxis().z, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Services, FaultTest,
    ::testing::Values(
        // Without the file, the item or the target's handle a vessel has no target: idle, no launch.
        FaultCase{"OpenFile", "open-file", false, false, 0, "oapiOpenFile fails"},
        FaultCase{"ReadItem", "read-item", false, false, 0, "oapiReadItem_string fails"},
        FaultCase{"FindObject", "find-object", false, false, 0, "oapiGetObjectByName fails"},
        // The first vessel opens its file; the second cannot: only the first aims and launches,
        // and its pulse, which cannot open the file either, stays idle and launches nothing.
        FaultCase{"OpenFileAfterOne", "open-file:1", true, false, 1, "oapiOpenFile fails"},
        // The emitter finds Mars but not the Sun: it turns, but creates no pulse.
        FaultCase{"FindObjectAfterOne", "find-object:1", true, false, 0, "oapiGetObjectByName fails"},
        // Without a mesh a vessel flies and launches as before.
        FaultCase{"LoadMesh", "load-mesh", true, true, 2, "oapiLoadMeshGlobal fails"},
        // The launch is skipped: the emitter aims and keeps the focus.
        FaultCase{"CreateVessel", "create-vessel", true, true, 0, "oapiCreateVesselEx fails"},
        // The first pulse is made; the second launch, from it, is skipped.
        FaultCase{"CreateVesselAfterOne", "create-vessel:1", true, true, 1, "oapiCreateVesselEx fails"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.label); });

TEST(FaultOptionTest, AnUnknownServiceIsAnErrorNamingTheOption) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  for (const char* bad : {"open-files", "create-vessel:x", "create-vessel:-1", ""}) {
    const SimResult run = RunSim({"--root", root.Folder().string(), "--fail", bad}, root.Folder().string());
    EXPECT_EQ(run.exitCode, 1) << bad;
    EXPECT_EQ(run.err.rfind("corvane-sim: error: option --fail: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
}

// ---------------------------------------------------------------------------------------------

struct StrictCase {
  const char* label;
  const char* misbehave;  ///< the MISBEHAVE line's value; empty = none
  const char* message;    ///< what the error must name; empty = the run succeeds
};

void PrintTo(const StrictCase& c, std::ostream* out) { *out << c.label; }

class StrictHostTest : public ::testing::TestWithParam<StrictCase> {};

TEST_P(StrictHostTest, ACallInTheWrongStateIsAnErrorNamingTheCall) {
  const StrictCase& c = GetParam();
  const TestRoot root(std::string("TARGET = Mars\n"));
  root.InstallModule(RogueModuleFile());
  std::string scenario = "BODY Sun 0 0 0 0 0 0\nBODY Mars 2e11 0 1.1e11 0 0 0\nVESSEL R:Rogue\nRPOS 1e9 0 0\n";
  if (*c.misbehave != '\0') {
    scenario += std::string("MISBEHAVE ") + c.misbehave + "\n";
  }
  scenario += "END\nVESSEL Emitter:Corvane\nRPOS 1e9 1e9 0\nEND\n";
  const std::string earlier = root.Write("out.csv", "an earlier run's table\n");
  const SimResult run = RunSim({"--root", root.Folder().string(), root.Write("rogue.scn", scenario), "--steps", "2",
                                "--keys", "1:press:K", "--csv", earlier},
                               root.Folder().string());
  ExpectNoSanitizerReport(run);
  if (*c.message == '\0') {
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return;
  }
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_EQ(run.err.rfind("corvane-sim: error: strict host: the module called ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(earlier), "an earlier run's table\n");
}

INSTANTIATE_TEST_SUITE_P(
    Misbehaviours, StrictHostTest,
    ::testing::Values(
        StrictCase{"WellBehaved", "", ""},
        StrictCase{"CallAfterExit", "call-after-exit", "SetSize: vessel R (id 2) was already destroyed by ovcExit"},
        StrictCase{"CallFromThread", "call-from-thread",
                   "oapiGetObjectByName: called from a thread other than the simulation's"},
        StrictCase{"ForeignHandle", "foreign-handle", "VESSEL constructor: handle"},
        StrictCase{"BodyHandle", "body-handle", "VESSEL constructor: Sun is not a vessel inside its ovcInit"},
        StrictCase{"NonFiniteRotation", "non-finite-rotation",
                   "SetRotationMatrix: vessel R (id 2): the matrix is not a finite orthonormal rotation"},
        StrictCase{"CreateAfterExit", "create-after-exit", "oapiCreateVesselEx: after the end of the flight"}),
    [](const ::testing::TestParamInfo<StrictCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------

bool UnderALauncher() {
  const char* launcher = std::getenv("CORVANE_E2E_LAUNCHER");
  return (launcher != nullptr && *launcher != '\0') || *CORVANE_E2E_DEFAULT_LAUNCHER != '\0';
}

// A module that ends the run in one of its callbacks where its code is not the fault's place,
// or lets an exception out: the one line names the module and the callback all the same.
struct ModuleEndCase {
  const char* label;
  const char* misbehave;     ///< the MISBEHAVE line's value
  const char* line;          ///< the last line, as a pattern; MODULE stands for the module's file
  int exitCode;              ///< on Linux
  const char* windows;       ///< the last line under a launcher (the Windows build); null = the same
  bool windowsOnlyLine;      ///< whether the run's error stream is that line alone under a launcher
  bool windowsOnly = false;  ///< the case needs wine's functions
};

void PrintTo(const ModuleEndCase& c, std::ostream* out) { *out << c.label; }

class ModuleEndTest : public ::testing::TestWithParam<ModuleEndCase> {};

TEST_P(ModuleEndTest, TheOneLineNamesTheModuleAndItsCallback) {
  const ModuleEndCase& c = GetParam();
  if (c.windowsOnly && !UnderALauncher()) {
    GTEST_SKIP() << "a case of wine's, and the simulator runs on Linux";
  }
  const TestRoot root(std::string("TARGET = Mars\n"));
  root.InstallModule(RogueModuleFile());
  const std::string earlier = root.Write("out.csv", "an earlier run's table\n");
  const SimResult run =
      RunSim({"--root", root.Folder().string(),
              root.Write("rogue.scn",
                         std::string("BODY Sun 0 0 0 0 0 0\nVESSEL R:Rogue\nMISBEHAVE ") + c.misbehave + "\nEND\n"),
              "--steps", "5", "--quiet", "--csv", earlier, "--svg", root.Path("out.svg")},
             root.Folder().string());
  const bool windows = UnderALauncher();
  std::string pattern = windows && c.windows != nullptr ? c.windows : c.line;
  pattern = std::regex_replace(pattern, std::regex("MODULE"), R"([^\n]*[/\\]Modules[/\\]Rogue\.(so|dll))");
  // The shell that ran the host reports a death by a signal after the host's line; under the
  // sanitizers their report of a fault follows it, and theirs is the exit status.
  std::string err =
      std::regex_replace(run.err, std::regex("\n(Aborted|Segmentation fault)( \\(core dumped\\))?\n$"), "\n");
  const bool sanitizersReport = kSanitized && c.exitCode == 128 + 11;
  if (sanitizersReport) {
    err = err.substr(0, err.find('\n') + 1);
  }
  const bool alone = !windows || c.windowsOnlyLine;
  EXPECT_TRUE(std::regex_search(err, std::regex((alone ? "^" : "(^|\n)") + pattern + "\n$"))) << run.err;
  if (windows || sanitizersReport) {
    EXPECT_NE(run.exitCode, 0);
  } else {
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  }
  EXPECT_EQ(ReadFile(earlier), "an earlier run's table\n");
  EXPECT_FALSE(std::filesystem::exists(root.Path("out.svg")));
  for (const auto& entry : std::filesystem::directory_iterator(root.Folder())) {
    EXPECT_NE(entry.path().extension(), ".partial") << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ModuleEndTest,
    ::testing::Values(
        // The fault's place is the C library's code: abort() raises SIGABRT there.
        ModuleEndCase{"Abort", "abort",
                      R"(corvane-sim: error: crashed \(SIGABRT\) in the module MODULE, in its AfterStep)", 128 + 6,
                      nullptr, true},
        // A jump to address 0, where no code is.
        ModuleEndCase{"NullCall", "null-call",
                      R"(corvane-sim: error: crashed \(SIGSEGV\) in the module MODULE, in its AfterStep)", 128 + 11,
                      R"(corvane-sim: error: crashed \(EXCEPTION_ACCESS_VIOLATION, 0xC0000005\) in the module MODULE, )"
                      R"(in its AfterStep)",
                      true},
        // Caught in the host's frame: an error of the run, exit status 1. The Windows module
        // carries a C++ runtime of its own, which ends the process itself (its terminate's
        // lines, then its abort); the host names the module by the abort.
        ModuleEndCase{"Throw", "throw",
                      "corvane-sim: error: the module MODULE let an exception out of its AfterStep: boom", 1,
                      R"(corvane-sim: error: crashed \(SIGABRT\) in the module MODULE, in its AfterStep)", false},
        ModuleEndCase{"ThrowUnknown", "throw-unknown",
                      "corvane-sim: error: the module MODULE let an exception out of its AfterStep: an exception of "
                      "no known kind",
                      1, R"(corvane-sim: error: crashed \(SIGABRT\) in the module MODULE, in its AfterStep)", false},
        // A destructor lets no exception out: the runtime's terminate, in the host's ovcExit call.
        ModuleEndCase{"ThrowInDestructor", "throw-in-destructor",
                      "corvane-sim: error: the module MODULE let an exception out of its ovcExit: boom in the "
                      "destructor",
                      1, R"(corvane-sim: error: crashed \(SIGABRT\) in the module MODULE, in its ovcExit)", false},
        // The same in the module's unload, in the destructor of an object of its own.
        ModuleEndCase{"ThrowAtUnload", "throw-at-unload",
                      "corvane-sim: error: the module MODULE let an exception out of its unload-time code: boom at "
                      "unload",
                      1, R"(corvane-sim: error: crashed \(SIGABRT\) in the module MODULE, in its unload-time code)",
                      false},
        // A fault in the module's own code keeps its form: the address names the module.
        ModuleEndCase{"Crash", "crash", R"(corvane-sim: error: crashed \(SIGSEGV\) in the module MODULE)", 128 + 11,
                      R"(corvane-sim: error: crashed \(EXCEPTION_ACCESS_VIOLATION, 0xC0000005\) in the module MODULE)",
                      true},
        // wine's exception for a function it does not implement, raised in its own library's
        // code; wine says so itself first.
        ModuleEndCase{"WineStub", "wine-stub", "", 0,
                      R"(corvane-sim: error: crashed \(EXCEPTION_WINE_STUB, 0x80000100: KERNEL32\.dll\.)"
                      R"(CreateVirtualBuffer, which wine does not implement\) in the module MODULE, in its AfterStep)",
                      false, true}),
    [](const ::testing::TestParamInfo<ModuleEndCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------

// Whatever the module file a run finds, the simulator does not die of it: a file cut short
// (the loader would map it all the same, and its missing pages end the process) or one that is
// no module at all is one error line naming the file, and no output file, earlier or temporary,
// is touched.
struct ModuleFileCase {
  const char* label;
  double fraction;          ///< how much of the real module file is left, from its start ...
  long bytes;               ///< ... and how many bytes more
  const char* replacement;  ///< if not null, the file's content instead
};

void PrintTo(const ModuleFileCase& c, std::ostream* out) { *out << c.label; }

class ModuleFileTest : public ::testing::TestWithParam<ModuleFileCase> {};

TEST_P(ModuleFileTest, AModuleFileThatIsNotWholeIsAnErrorNamingIt) {
  const ModuleFileCase& c = GetParam();
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::filesystem::path module = root.Folder() / "Modules" / std::filesystem::path(ModuleFile()).filename();
  const std::string whole = ReadFile(module.string());
  ASSERT_GT(whole.size(), 1000u);
  const long kept = static_cast<long>(static_cast<double>(whole.size()) * c.fraction) + c.bytes;
  const std::string content =
      c.replacement != nullptr ? std::string(c.replacement) : whole.substr(0, static_cast<std::size_t>(kept));
  std::ofstream(module, std::ios::binary | std::ios::trunc) << content;
  const std::string earlier = root.Write("out.csv", "an earlier run's table\n");
  const SimResult run = RunSim({"--root", root.Folder().string(), root.Write("cut.scn", kTwoEmitters), "--csv", earlier,
                                "--svg", root.Path("out.svg"), "--save", root.Path("out.scn")},
                               root.Folder().string());
  ExpectNoSanitizerReport(run);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("corvane-sim: error: ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_NE(run.err.find(module.filename().string()), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(earlier), "an earlier run's table\n");
  for (const auto& entry : std::filesystem::directory_iterator(root.Folder())) {
    EXPECT_NE(entry.path().extension(), ".partial") << entry.path();
    EXPECT_NE(entry.path().filename(), "out.svg");
    EXPECT_NE(entry.path().filename(), "out.scn");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ModuleFileTest,
    ::testing::Values(ModuleFileCase{"Empty", 0.0, 0, nullptr}, ModuleFileCase{"ThreeBytes", 0.0, 3, nullptr},
                      ModuleFileCase{"FirstHundredBytes", 0.0, 100, nullptr},
                      ModuleFileCase{"FirstThousandBytes", 0.0, 1000, nullptr},
                      ModuleFileCase{"Third", 1.0 / 3.0, 0, nullptr}, ModuleFileCase{"Half", 0.5, 0, nullptr},
                      ModuleFileCase{"AllButTheLastByte", 1.0, -1, nullptr},
                      ModuleFileCase{"NotAModule", 0.0, 0, "#!/bin/sh\necho not a module\n"}),
    [](const ::testing::TestParamInfo<ModuleFileCase>& info) { return std::string(info.param.label); });

// A whole module file that is for another machine, or that the system's loader refuses: one
// line naming the file and the reason in the system's words, never a false one such as "No
// such file" (glibc's for a file of another machine).
std::string WithFieldPatched(std::string image, std::size_t at, unsigned value) {
  image[at] = static_cast<char>(value & 0xFF);
  image[at + 1] = static_cast<char>(value >> 8);
  return image;
}

bool IsWindowsModule(const std::string& image) { return image.compare(0, 2, "MZ") == 0; }

std::size_t PeMachineField(const std::string& image) {
  std::size_t header = 0;
  for (int i = 3; i >= 0; --i) {
    header = (header << 8) | static_cast<unsigned char>(image[0x3C + static_cast<std::size_t>(i)]);
  }
  return header + 4;
}

SimResult FlyWithModule(const TestRoot& root, const std::string& image) {
  const std::filesystem::path module = root.Folder() / "Modules" / std::filesystem::path(ModuleFile()).filename();
  std::ofstream(module, std::ios::binary | std::ios::trunc) << image;
  return RunSim({"--root", root.Folder().string(), root.Write("machine.scn", kTwoEmitters), "--steps", "1"},
                root.Folder().string());
}

TEST(ModuleMachineTest, AModuleForAnotherMachineIsNamedAsSuch) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string whole = ReadFile(ModuleFile());
  ASSERT_GT(whole.size(), 1000u);
  // AArch64's numbers: 183 in an ELF header (at byte 18), 0xAA64 in a PE one.
  const bool windows = IsWindowsModule(whole);
  const std::string foreign =
      windows ? WithFieldPatched(whole, PeMachineField(whole), 0xAA64) : WithFieldPatched(whole, 18, 183);
  const SimResult run = FlyWithModule(root, foreign);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  const std::string expected = windows
                                   ? "Corvane.dll: a module for ARM64 (PE machine 0xAA64), which this host, built for"
                                   : "Corvane.so: a module for AArch64 (ELF machine 183), which this host, built for";
  EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("No such file"), std::string::npos) << run.err;
}

TEST(ModuleMachineTest, ALoadTheSystemRefusesGivesItsReasonInWordsAndItsNumber) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  std::string image = ReadFile(ModuleFile());
  // A library the module needs is named in its file; renamed, it is one the system cannot find.
  const bool windows = IsWindowsModule(image);
  const std::string needed = windows ? "KERNEL32.dll" : "libc.so.6";
  const std::size_t at = image.find(needed);
  ASSERT_NE(at, std::string::npos) << needed;
  image[at + 3] = 'Q';
  const SimResult run = FlyWithModule(root, image);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_NE(run.err.find("cannot load "), std::string::npos) << run.err;
  if (windows) {
    // Windows' words, then the number: "...: Module not found (error 126)".
    const std::size_t number = run.err.find(" (error 126)");
    ASSERT_NE(number, std::string::npos) << run.err;
    const std::size_t words = run.err.rfind(": ", number);
    ASSERT_NE(words, std::string::npos) << run.err;
    EXPECT_GT(number, words + 5) << "a reason in words before the number: " << run.err;
  } else {
    EXPECT_NE(run.err.find(needed.substr(0, 3) + "Q" + needed.substr(4)), std::string::npos) << run.err;
  }
}

// A module file larger than the host reads (a sparse file of 3 GB) is refused before it is read,
// with one line naming it and the limit.
TEST(ModuleMachineTest, AModuleFileLargerThanTheLimitIsRefusedUnread) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::filesystem::path module = root.Folder() / "Modules" / std::filesystem::path(ModuleFile()).filename();
  std::ofstream(module, std::ios::binary | std::ios::trunc) << ReadFile(ModuleFile());
  std::filesystem::resize_file(module, std::uintmax_t{3} << 30);
  const SimResult run =
      RunSim({"--root", root.Folder().string(), root.Write("machine.scn", kTwoEmitters), "--steps", "1"},
             root.Folder().string());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_NE(run.err.find(module.filename().string() +
                         ": cannot read the module file: 3221225472 bytes, over the limit of 256 MiB"),
            std::string::npos)
      << run.err;
}

TEST(ModuleMachineTest, ACountOfOneIsSingular) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const SimResult cut = FlyWithModule(root, "M");
  EXPECT_NE(cut.err.find("(1 byte): not a whole module file"), std::string::npos) << cut.err;
  const TestRoot whole(std::string("TARGET = Mars\n"));
  const SimResult one =
      RunSim({"--root", whole.Folder().string(),
              whole.Write("one.scn", "BODY Mars 2e11 0 1.1e11 0 0 0\nVESSEL E:Corvane\nEND\n"), "--steps", "1"},
             whole.Folder().string());
  ASSERT_EQ(one.exitCode, 0) << one.err;
  EXPECT_NE(one.out.find(": 1 step of 1 s"), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("summary: 1 step of 1 s"), std::string::npos) << one.out;
  EXPECT_NE(one.out.find("s; 1 body, 1 vessel (0 created in flight)"), std::string::npos) << one.out;
}

// ---------------------------------------------------------------------------------------------

// Every line that reaches the terminal: at most 1024 bytes with its line end, and nothing in it
// that a terminal would obey: no C0 control but the line end, no DEL, no C1 control (0xC2 0x80
// to 0xC2 0x9F in UTF-8) and no byte of 0x80 and above outside a valid character.
void ExpectTerminalSafeLines(const std::string& stream) {
  std::size_t start = 0;
  while (start < stream.size()) {
    std::size_t end = stream.find('\n', start);
    end = end == std::string::npos ? stream.size() : end + 1;
    const std::string line = stream.substr(start, end - start);
    EXPECT_LE(line.size() + 1, 1024u) << "with \\r\\n: " << line.substr(0, 200);
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      const auto byte = static_cast<unsigned char>(line[i]);
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "byte " << i << " of " << line.substr(0, 200);
      if (byte < 0x80) {
        continue;
      }
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
      ASSERT_NE(length, 0u) << "byte " << i << " starts no character: " << line.substr(0, 200);
      ASSERT_LE(i + length, line.size() - 1) << line.substr(0, 200);
      for (std::size_t k = 1; k < length; ++k) {
        ASSERT_EQ(static_cast<unsigned char>(line[i + k]) & 0xC0, 0x80)
            << "byte " << i + k << ": " << line.substr(0, 200);
      }
      EXPECT_FALSE(byte == 0xC2 && static_cast<unsigned char>(line[i + 1]) < 0xA0)
          << "a C1 control: " << line.substr(0, 200);
      i += length - 1;
    }
    start = end;
  }
}

TEST(MessageLimitTest, AScenarioPathOfThousandsOfBytesGivesOneLineWithinTheLimit) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  std::string path = root.Folder().string();
  while (path.size() < 3014) {
    path += "/" + std::string(200, 'd');
  }
  path.resize(3014);
  const SimResult run = RunSim({"--root", root.Folder().string(), path}, root.Folder().string());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("corvane-sim: error: ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  // Cut in the middle: the start names the file, the end says what is wrong with it.
  EXPECT_NE(run.err.find("d...d"), std::string::npos) << run.err;
  const std::string end = "d: cannot read the scenario file: no such file\n";
  EXPECT_EQ(run.err.substr(run.err.size() - end.size()), end) << run.err;
  ExpectTerminalSafeLines(run.err);
}

// A file under the root folder is named from the root as the user gave it, relative or absolute,
// on every system: not as the system resolves it ("Z:/tmp/..." under wine).
TEST(MessageLimitTest, FilesAreNamedAsTheUserNamedTheRoot) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::filesystem::path mesh = root.Folder() / "Meshes" / "Corvane" / "Pellum.msh";
  std::filesystem::remove(mesh);
  std::filesystem::create_directories(mesh);
  const std::string scenario = root.Write("named.scn", kTwoEmitters);
  const std::string relative = std::filesystem::relative(root.Folder()).generic_string();
  ASSERT_NE(relative.rfind("..", 0), std::string::npos) << "a relative name to the test's own folder";
  for (const std::string& given : {relative, root.Folder().generic_string()}) {
    const SimResult run = RunSim({"--root", given, scenario, "--steps", "1"}, root.Folder().string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string expected = "mesh \"Corvane\\Pellum\": " + given + "/Meshes/Corvane/Pellum.msh: is a folder";
    EXPECT_NE(run.err.find(expected), std::string::npos) << expected << " in " << run.err;
  }
}

// A Windows module lists the host functions it needs by name: 1,200 bytes of garbage in that
// list make a name the error quotes as an excerpt, escaped, never whole.
TEST(MessageLimitTest, AGarbageNameInAModulesListOfHostFunctionsIsQuotedAsAnExcerpt) {
  std::string image = ReadFile(ModuleFile());
  if (image.compare(0, 2, "MZ") != 0) {
    GTEST_SKIP() << "a Windows module's list of host functions";
  }
  const std::size_t list = image.find(std::string("\0?", 2));
  ASSERT_NE(list, std::string::npos);
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < 1200; ++i) {
    noise = noise * 1103515245U + 12345U;
    image[list + 1 + i] = static_cast<char>(1 + (noise >> 16) % 255);  // any byte but NUL
  }
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::filesystem::path module = root.Folder() / "Modules" / std::filesystem::path(ModuleFile()).filename();
  std::ofstream(module, std::ios::binary | std::ios::trunc) << image;
  const SimResult run =
      RunSim({"--root", root.Folder().string(), root.Write("garbage.scn", kTwoEmitters)}, root.Folder().string());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_LT(run.err.size(), root.Folder().string().size() + 600) << "an excerpt of the name: " << run.err;
  ExpectTerminalSafeLines(run.err);
}

// A Windows module whose tables are damaged where a host that trusted them would be brought
// down: its list of host functions cut short after its 10th name (the start-up would bind ten
// and leave the rest null), and its import table pointing outside every section (the system's
// loader would crash on it). Each is one line naming the fault, before the module is loaded.
TEST(ModuleTableTest, ADamagedListOrImportTableIsRefusedBeforeTheLoad) {
  const std::string image = ReadFile(ModuleFile());
  if (image.compare(0, 2, "MZ") != 0) {
    GTEST_SKIP() << "a Windows module's tables";
  }
  auto field = [&image](std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
      value = value << 8 | static_cast<unsigned char>(image[at + static_cast<std::size_t>(i)]);
    }
    return value;
  };
  const std::size_t pe = field(0x3C);
  const std::size_t sections = pe + 24 + (field(pe + 20) & 0xFFFF);
  const std::size_t sectionCount = field(pe + 4) >> 16;
  std::size_t list = 0;
  for (std::size_t i = 0; i < sectionCount; ++i) {
    if (image.compare(sections + 40 * i, 8, std::string(".hostfns")) == 0) {
      list = field(sections + 40 * i + 20);
    }
  }
  ASSERT_NE(list, 0U) << "no .hostfns section";
  std::string cut = image;
  std::size_t name = list + 4;  // past the count
  for (int i = 0; i < 10; ++i) {
    name = cut.find('\0', name) + 1;
  }
  cut[name] = '\0';
  std::string outside = image;
  const std::size_t importDirectory = pe + 24 + 96 + 8;  // PE32: data directory 1
  outside.replace(importDirectory, 4, std::string("\0\0\xff\x7f", 4));
  // Within the image, in its headers, which no section holds.
  std::string inHeaders = image;
  inHeaders.replace(importDirectory, 4, std::string("\0\x01\0\0", 4));
  // The first section at address 0, within the headers: Windows' loader refuses it (error 193).
  std::string atZero = image;
  atZero.replace(sections + 12, 4, std::string(4, '\0'));
  std::string firstName = image.substr(sections, 8);
  firstName = firstName.substr(0, firstName.find('\0'));
  const std::string firstSection = "section " + firstName + " at address 0x0, within the headers";

  struct Case {
    const char* what;
    const std::string& image;
    const char* line;
  };
  const Case cases[] = {
      {"the list cut after its 10th name", cut,
       "a .hostfns section with a list cut short before its count (at name 11)"},
      {"the import table beyond the image", outside,
       "the import directory at address 0x7FFF0000 (40 bytes), beyond the image's size"},
      {"the import table outside every section", inHeaders, "an import table outside its sections"},
      {"the first section at address 0", atZero, firstSection.c_str()},
  };
  for (const Case& c : cases) {
    const TestRoot root(std::string("TARGET = Mars\n"));
    const std::filesystem::path module = root.Folder() / "Modules" / std::filesystem::path(ModuleFile()).filename();
    std::ofstream(module, std::ios::binary | std::ios::trunc) << c.image;
    const std::filesystem::path csv = root.Folder() / "out.csv";
    const SimResult run =
        RunSim({"--root", root.Folder().string(), "--csv", csv.string(), root.Write("damaged.scn", kTwoEmitters)},
               root.Folder().string());
    EXPECT_EQ(run.exitCode, 1) << c.what << ": " << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.what << ": one line: " << run.err;
    EXPECT_NE(run.err.find(c.line), std::string::npos) << c.what << ": " << run.err;
    EXPECT_FALSE(std::filesystem::exists(csv)) << c.what << ": no output before the module is checked";
  }
}

TEST(MessageLimitTest, ControlsAndBytesOfNoCharacterInNamesReachTheTerminalEscaped) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  // A vessel name with é flies, and is shown as it is.
  const std::string scenario = root.Write("names.scn",
                                          "BODY Sun 0 0 0 0 0 0\nBODY Mars 2e11 0 1.1e11 0 0 0\n"
                                          "VESSEL E\xc3\xa9:Corvane\nRPOS 1e9 0 0\nEND\n");
  const SimResult flown = RunSim({"--root", root.Folder().string(), scenario, "--steps", "1"}, root.Folder().string());
  ASSERT_EQ(flown.exitCode, 0) << flown.err;
  EXPECT_NE(flown.out.find("vessel E\xc3\xa9 (Corvane, id 2) loaded"), std::string::npos) << flown.out;
  ExpectTerminalSafeLines(flown.out);
  ExpectTerminalSafeLines(flown.err);

  // One with CSI as a C1 control (valid UTF-8, but a control character, which no name holds).
  const std::string csi = root.Write("csi.scn",
                                     "BODY Sun 0 0 0 0 0 0\nBODY Mars 2e11 0 1.1e11 0 0 0\n"
                                     "VESSEL E\xc2\x9b"
                                     "2J:Corvane\nRPOS 1e9 0 0\nEND\n");
  const SimResult named = RunSim({"--root", root.Folder().string(), csi}, root.Folder().string());
  EXPECT_EQ(named.exitCode, 1);
  EXPECT_NE(named.err.find("csi.scn:3: a vessel name must not contain ',' or control characters"), std::string::npos)
      << named.err;
  ExpectTerminalSafeLines(named.err);

  // A junk entry with CSI as a C1 control, a lone 0x9B and other bytes of no character.
  const std::string junk = root.Write("junk.scn",
                                      "BODY Sun 0 0 0 0 0 0\n\xc2\x9b"
                                      "2J\x9b[2J\xff\xfe\x80\xc0\xaf\n");
  const SimResult refused = RunSim({"--root", root.Folder().string(), junk}, root.Folder().string());
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("\"\\u009B2J\\x9B[2J\\xFF\\xFE\\x80\\xC0\\xAF\""), std::string::npos) << refused.err;
  ExpectTerminalSafeLines(refused.err);
}

// A step that would take a position or the time beyond the finite numbers is an error at that
// step, naming the object; the outputs hold every step before it, and the saved state loads.
struct OverflowCase {
  const char* label;
  const char* scenario;
  const char* message;  ///< what the error line must say besides the step
  long step;            ///< the step that would overflow
};

void PrintTo(const OverflowCase& c, std::ostream* out) { *out << c.label; }

class OverflowTest : public ::testing::TestWithParam<OverflowCase> {};

TEST_P(OverflowTest, AStepThatWouldOverflowIsAnErrorAndWhatWasFlownIsKept) {
  const OverflowCase& c = GetParam();
  const TestRoot root(std::string("TARGET = Sun\n"));
  const std::string scenario = root.Write("overflow.scn", std::string("BODY Sun 0 0 0 0 0 0\n") + c.scenario);
  const SimResult run = RunSim({"--root", root.Folder().string(), scenario, "--steps", "5", "--csv",
                                root.Path("out.csv"), "--svg", root.Path("out.svg"), "--save", root.Path("out.scn")},
                               root.Folder().string());
  ExpectNoSanitizerReport(run);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_NE(run.err.find("error: step " + std::to_string(c.step) + ": "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;

  const CsvTable csv = ReadCsv(root.Path("out.csv"));
  for (const CsvRow& row : csv.rows) {
    EXPECT_LT(row.Whole("step"), c.step) << row.line;
    for (const char* bad : {"inf", "nan"}) {
      EXPECT_EQ(row.line.find(bad), std::string::npos) << row.line;
    }
  }
  if (c.step > 1) {
    ASSERT_FALSE(csv.rows.empty()) << "the steps before are kept";
    EXPECT_EQ(csv.rows.back().Whole("step"), c.step - 1);
  }
  const std::string svg = ReadFile(root.Path("out.svg"));
  EXPECT_EQ(XmlProblem(svg), "");
  for (const char* bad : {"inf", "nan"}) {
    EXPECT_EQ(svg.find(bad), std::string::npos) << svg;
  }
  const std::string saved = ReadFile(root.Path("out.scn"));
  EXPECT_NE(saved.find("STEPS"), std::string::npos) << saved;
  const SimResult again =
      RunSim({"--root", root.Folder().string(), root.Path("out.scn"), "--steps", "0", "--csv", root.Path("again.csv")},
             root.Folder().string());
  EXPECT_EQ(again.exitCode, 0) << "the saved state loads back: " << again.err;
}

INSTANTIATE_TEST_SUITE_P(
    States, OverflowTest,
    ::testing::Values(OverflowCase{"VesselPosition", "VESSEL R:Corvane\nRPOS 1.7e308 0 1\nRVEL 1e308 0 0\nEND\n",
                                   "vessel R (id 1): its position would overflow", 1},
                      OverflowCase{"BodyPosition", "BODY Far 1e308 0 0 5e307 0 0\nVESSEL R:Corvane\nEND\n",
                                   "celestial body Far (id 1)", 2},
                      OverflowCase{"GlobalPosition",
                                   "BODY Far 1.5e308 0 0 1e307 0 0\nVESSEL R:Corvane\nRBODY Far\nRPOS 1e307 0 0\nEND\n",
                                   "vessel R (id 2): its global position would overflow", 2},
                      OverflowCase{"Time", "STEP 1e308\nVESSEL R:Corvane\nRPOS 1 2 3\nEND\n",
                                   "the simulation time would overflow", 2},
                      OverflowCase{"NegativeDirection", "VESSEL R:Corvane\nRPOS 0 -1.7e308 0\nRVEL 0 -2e307 0\nEND\n",
                                   "vessel R (id 1)", 1}),
    [](const ::testing::TestParamInfo<OverflowCase>& info) { return std::string(info.param.label); });

// A vessel a module asks for under a name no scenario can hold is not made: the host warns, the
// flight goes on, and the saved scenario loads back.
TEST(UnsavableNameTest, AVesselANameNoScenarioCanHoldIsNotMade) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  root.InstallModule(RogueModuleFile());
  const std::string scenario =
      root.Write("names.scn", "BODY Sun 0 0 0 0 0 0\nVESSEL R:Rogue\nRPOS 1e9 0 0\nMISBEHAVE unsavable-name\nEND\n");
  const SimResult run = RunSim({"--root", root.Folder().string(), scenario, "--steps", "2", "--csv",
                                root.Path("out.csv"), "--save", root.Path("out.scn")},
                               root.Folder().string());
  ExpectNoSanitizerReport(run);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("not a name a scenario can hold"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "the warning escapes it";
  const CsvTable csv = ReadCsv(root.Path("out.csv"));
  EXPECT_EQ(csv.Step(2).size(), 2u) << "no vessel was made";
  const SimResult again =
      RunSim({"--root", root.Folder().string(), root.Path("out.scn"), "--steps", "1"}, root.Folder().string());
  EXPECT_EQ(again.exitCode, 0) << again.err;
}

// Whatever the names, the file name and the extent of the world, the picture is well-formed
// XML with finite numbers: every viewer can draw it.
struct SvgCase {
  const char* label;
  const char* scenarioName;
  std::string scenario;
};

void PrintTo(const SvgCase& c, std::ostream* out) { *out << c.label; }

class SvgTest : public ::testing::TestWithParam<SvgCase> {};

TEST_P(SvgTest, ThePictureIsWellFormedXmlWithFiniteNumbers) {
  const SvgCase& c = GetParam();
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string scenario = root.Write(c.scenarioName, c.scenario);
  const SimResult run = RunSim({"--root", root.Folder().string(), scenario, "--steps", "3", "--keys", "1:press:K",
                                "--quiet", "--svg", root.Path("out.svg")},
                               root.Folder().string());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string svg = ReadFile(root.Path("out.svg"));
  EXPECT_EQ(XmlProblem(svg), "") << svg;
  for (const char* bad : {"nan", "inf"}) {
    EXPECT_EQ(svg.find(bad), std::string::npos) << bad << " in\n" << svg;
  }
}

const char kMarsAndEmitter[] = "BODY Mars 2e11 0 1.1e11 0 0 0\nVESSEL Emitter:Corvane\nRPOS 1e9 0 0\nEND\n";

INSTANTIATE_TEST_SUITE_P(
    Pictures, SvgTest,
    ::testing::Values(
        SvgCase{"MarkupInNames", "markup.scn",
                std::string("BODY Sun 0 0 0 0 0 0\nBODY <b>&amp;\"'</b> 1e9 1e9 0 0 0 0\n") + kMarsAndEmitter +
                    "VESSEL ]]><!--:Corvane\nRPOS 2e9 0 0\nEND\n"},
        SvgCase{"MarkupInTheFileName", "a&b'c.scn", std::string("BODY Sun 0 0 0 0 0 0\n") + kMarsAndEmitter},
        SvgCase{"Utf8AndBytesThatAreNot", "bytes.scn",
                std::string("BODY Sun 0 0 0 0 0 0\nBODY Gr\xc3\xb6\xc3\x9f"
                            "e 1e9 0 0 0 0 0\nBODY \xff\xfe\xc3 -1e9 0 0 0 0 0\n"
                            "BODY \xed\xa0\x80\xef\xbf\xbe 0 0 1e9 0 0 0\n") +
                    kMarsAndEmitter},
        SvgCase{
            "LargestFiniteExtent", "largest.scn",
            std::string("BODY Sun -1.7e308 0 -1.7e308 0 0 0\nBODY Far 1.7e308 0 1.7e308 0 0 0\n") + kMarsAndEmitter},
        SvgCase{"SmallWorldFarOut", "far.scn",
                "BODY Sun 1e300 0 1e300 0 0 0\nBODY Mars 1e300 0 1e300 1e-3 0 0\nVESSEL Emitter:Corvane\nRBODY Sun\n"
                "RPOS 1 0 0\nEND\n"}),
    [](const ::testing::TestParamInfo<SvgCase>& info) { return std::string(info.param.label); });

// The checker the SVG tests rely on tells well-formed XML from what is not.
TEST(XmlCheck, TellsWellFormedXmlFromBroken) {
  struct XmlCase {
    const char* document;
    bool wellFormed;
  };
  const XmlCase cases[] = {
      {"<svg a=\"1\"><text>A &amp; B &#x41;</text><g/></svg>\n", true},
      {"<?xml version=\"1.0\"?>\n<svg><!-- note --></svg>", true},
      {"<svg><text>a\x01b</text></svg>", false},
      {"<svg><text>\xff</text></svg>", false},
      {"<svg><text>a < b</text></svg>", false},
      {"<svg><text>a & b</text></svg>", false},
      {"<svg><text></svg></text>", false},
      {"<svg a=1></svg>", false},
      {"<svg a=\"<\"></svg>", false},
      {"<svg></svg><svg></svg>", false},
      {"<svg>", false},
      {"<svg><text>&#1;</text></svg>", false},
  };
  for (const XmlCase& c : cases) {
    EXPECT_EQ(XmlProblem(c.document).empty(), c.wellFormed) << c.document << ": " << XmlProblem(c.document);
  }
}

}  // namespace
