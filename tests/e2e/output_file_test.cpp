// End-to-end checks of the output files: however a run ends, no temporary outlives it and an
// earlier file stays as it was; a name that is a link has its target written and the link
// kept; the mode of a replaced file stays; a file an output may not replace is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sim_process.h"
#include "test_root.h"

namespace fs = std::filesystem;

namespace {

const char kEarlier[] = "an earlier run's table\n";

bool UnderALauncher() {
  const char* launcher = std::getenv("CORVANE_E2E_LAUNCHER");
  return (launcher != nullptr && *launcher != '\0') || *CORVANE_E2E_DEFAULT_LAUNCHER != '\0';
}

// The names of the temporaries left in folder.
std::vector<std::string> Temporaries(const fs::path& folder) {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".partial") {
      left.push_back(entry.path().filename().string());
    }
  }
  return left;
}

// Runs the simulator with an environment variable set for it alone, and a shell command before it.
SimResult RunSimWith(const std::vector<std::string>& arguments, const TestRoot& root, const std::string& variable,
                     const std::string& value, const std::string& before) {
  const char* launcher = std::getenv("CORVANE_E2E_LAUNCHER");
  const std::string kept = launcher != nullptr ? launcher : CORVANE_E2E_DEFAULT_LAUNCHER;
  if (!before.empty()) {
    setenv("CORVANE_E2E_LAUNCHER", (before + " " + kept).c_str(), 1);
  }
  if (!variable.empty()) {
    setenv(variable.c_str(), value.c_str(), 1);
  }
  SimResult run = RunSim(arguments, root.Folder().string());
  if (!variable.empty()) {
    unsetenv(variable.c_str());
  }
  if (launcher != nullptr) {
    setenv("CORVANE_E2E_LAUNCHER", kept.c_str(), 1);
  } else {
    unsetenv("CORVANE_E2E_LAUNCHER");
  }
  return run;
}

// ---------------------------------------------------------------------------------------------

// How a run ends before its outputs are complete: a signal from outside (through timeout), a
// module that ends the process in flight, or the file size limit.
enum class End { Signal, Module, FileSizeLimit };

struct EndCase {
  const char* label;
  End end;
  const char* how;        ///< the signal as timeout names it, or the rogue module's MISBEHAVE
  bool namedTemporaries;  ///< as on a file system without unnamed files
  bool leavesATemporary;  ///< what that file system gets: the temporary stays
  bool linuxOnly;         ///< the case needs Linux's signals or its file systems
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.label; }

class RunEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(RunEndTest, NoTemporaryOutlivesTheRunAndEarlierFilesStay) {
  const EndCase& c = GetParam();
  if (c.linuxOnly && UnderALauncher()) {
    GTEST_SKIP() << "a Linux case, and the simulator runs under a launcher";
  }
  if (c.end == End::Signal) {
    // Started with the signal ignored (a background job's SIGINT), the simulator keeps it so.
    struct sigaction inherited {};
    const int number = std::string(c.how) == "INT" ? SIGINT : std::string(c.how) == "HUP" ? SIGHUP : 0;
    if (number != 0 && sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
      GTEST_SKIP() << "the tests run with SIG" << c.how << " ignored";
    }
  }
  const TestRoot root(std::string("TARGET = Mars\n"));
  root.InstallModule(RogueModuleFile());
  const std::string earlier = root.Write("out.csv", kEarlier);
  std::vector<std::string> arguments{"--root", root.Folder().string(), "--quiet", "--csv", earlier,
                                     "--svg",  root.Path("out.svg")};
  std::string before;
  switch (c.end) {
    case End::Signal:
      // Long enough to be flying still when the signal comes.
      arguments.insert(arguments.end(), {"--steps", "100000000"});
      before = std::string("timeout -s ") + c.how + " 0.5";
      break;
    case End::Module:
      arguments.push_back(
          root.Write("rogue.scn", std::string("BODY Sun 0 0 0 0 0 0\nVESSEL R:Rogue\nMISBEHAVE ") + c.how + "\nEND\n"));
      arguments.insert(arguments.end(), {"--steps", "5"});
      break;
    case End::FileSizeLimit:
      // 100 blocks of 1 KiB: the table of many steps outgrows it.
      arguments.insert(arguments.end(), {"--steps", "20000"});
      before = "ulimit -f 100;";
      break;
  }
  const SimResult run =
      RunSimWith(arguments, root, c.namedTemporaries ? "CORVANE_SIM_NO_UNNAMED_FILES" : "", "1", before);
  EXPECT_NE(run.exitCode, 0);
  EXPECT_EQ(ReadFile(earlier), kEarlier);
  std::vector<std::string> left = Temporaries(root.Folder());
  // Under wine the wine server removes a killed process's files marked for deletion once it
  // sees the process gone, a moment after.
  for (int wait = 0; UnderALauncher() && !left.empty() && wait < 50; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    left = Temporaries(root.Folder());
  }
  std::sort(left.begin(), left.end());
  if (c.leavesATemporary) {
    EXPECT_EQ(left, (std::vector<std::string>{"out.csv.partial", "out.svg.partial"})) << "what a killed run leaves";
  } else {
    EXPECT_TRUE(left.empty()) << left.front();
  }
  EXPECT_FALSE(fs::exists(root.Path("out.svg")));
  const std::string how = c.how;
  if (c.end == End::Module && how != "exit") {
    // The host's last word: one line naming the fault and the module it was in.
    EXPECT_EQ(run.err.rfind("corvane-sim: error: crashed (", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(") in the module "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Rogue"), std::string::npos) << run.err;
  }
  if (c.end == End::FileSizeLimit && !UnderALauncher()) {
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind("corvane-sim: error: option --csv " + earlier + ": writing failed: File too large", 0), 0u)
        << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunEndTest,
    ::testing::Values(EndCase{"Interrupt", End::Signal, "INT", false, false, true},
                      EndCase{"Terminate", End::Signal, "TERM", false, false, true},
                      EndCase{"HangUp", End::Signal, "HUP", false, false, true},
                      EndCase{"Quit", End::Signal, "QUIT", false, false, true},
                      EndCase{"BrokenPipe", End::Signal, "PIPE", false, false, true},
                      EndCase{"Alarm", End::Signal, "ALRM", false, false, true},
                      EndCase{"UserSignal", End::Signal, "USR1", false, false, true},
                      EndCase{"CpuTimeLimit", End::Signal, "XCPU", false, false, true},
                      EndCase{"Kill", End::Signal, "KILL", false, false, false},
                      EndCase{"FileSizeLimit", End::FileSizeLimit, "", false, false, false},
                      EndCase{"ModuleExits", End::Module, "exit", false, false, false},
                      EndCase{"ModuleTraps", End::Module, "trap", false, false, false},
                      EndCase{"ModuleBreaks", End::Module, "breakpoint", false, false, false},
                      EndCase{"ModuleCrashes", End::Module, "crash", false, false, false},
                      EndCase{"ModuleOverflowsItsStack", End::Module, "stack-overflow", false, false, false},
                      // A file system without unnamed files: the process removes its temporary wherever it
                      // runs any code at the end, and only an end that runs none leaves it.
                      EndCase{"NamedQuit", End::Signal, "QUIT", true, false, true},
                      EndCase{"NamedUserSignal", End::Signal, "USR1", true, false, true},
                      EndCase{"NamedFileSizeLimit", End::FileSizeLimit, "", true, false, true},
                      EndCase{"NamedModuleTraps", End::Module, "trap", true, false, true},
                      EndCase{"NamedModuleBreaks", End::Module, "breakpoint", true, false, true},
                      EndCase{"NamedModuleCrashes", End::Module, "crash", true, false, true},
                      EndCase{"NamedModuleOverflowsItsStack", End::Module, "stack-overflow", true, false, true},
                      EndCase{"NamedKill", End::Signal, "KILL", true, true, true},
                      EndCase{"NamedModuleExits", End::Module, "exit", true, true, true}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------

// What the output's name is before the run.
enum class Before { Nothing, File, Link, LinkChain, DanglingLink, LinkFromAnotherFolder, HardLink, Folder };

struct NameCase {
  const char* label;
  Before before;
  int mode;                  ///< of the file there before (the link's target), if any
  bool namedTemporaries;     ///< as on a file system without unnamed files
  const char* refusal;       ///< what the one error line says; null = the run writes the file
  const char* notOnWindows;  ///< why the case does not apply to a Windows build; null = it does
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.label; }

class OutputNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputNameTest, TheFileANameLeadsToIsWrittenOrRefusedAsItWas) {
  const NameCase& c = GetParam();
  if (c.notOnWindows != nullptr && UnderALauncher()) {
    GTEST_SKIP() << c.notOnWindows;
  }
  const TestRoot root(std::string("TARGET = Mars\n"));
  fs::create_directories(root.Folder() / "data");
  const fs::path target = root.Folder() / "data" / "table.csv";
  fs::path name = root.Folder() / "out.csv";
  if (c.before != Before::Nothing && c.before != Before::DanglingLink && c.before != Before::Folder) {
    root.Write("data/table.csv", kEarlier);
    fs::permissions(target, static_cast<fs::perms>(c.mode));
  }
  switch (c.before) {
    case Before::Nothing:
      break;
    case Before::File:
      name = target;
      break;
    case Before::Link:
    case Before::DanglingLink:
      fs::create_symlink("data/table.csv", name);
      break;
    case Before::LinkChain:
      fs::create_symlink("data/table.csv", root.Folder() / "first.csv");
      fs::create_symlink("first.csv", name);
      break;
    case Before::LinkFromAnotherFolder:
      fs::create_directories(root.Folder() / "elsewhere");
      name = root.Folder() / "elsewhere" / "out.csv";
      fs::create_symlink("../data/table.csv", name);
      break;
    case Before::HardLink:
      fs::create_hard_link(target, name);
      break;
    case Before::Folder:
      fs::create_directories(name);
      break;
  }
  const SimResult run = RunSimWith({"--root", root.Folder().string(), "--steps", "2", "--csv", name.string()}, root,
                                   c.namedTemporaries ? "CORVANE_SIM_NO_UNNAMED_FILES" : "", "1", "");
  const bool throughALink = c.before == Before::Link || c.before == Before::LinkChain ||
                            c.before == Before::DanglingLink || c.before == Before::LinkFromAnotherFolder;
  if (throughALink) {
    EXPECT_TRUE(fs::is_symlink(name)) << "the link stays a link";
  }
  if (c.refusal == nullptr) {
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const fs::path written = throughALink || c.before == Before::File ? target : name;
    EXPECT_EQ(ReadFile(written.string()).rfind("step,time,id", 0), 0u) << "the new table is in " << written;
    if (c.before != Before::Nothing && c.before != Before::DanglingLink) {
      EXPECT_EQ(static_cast<int>(fs::status(written).permissions()), c.mode) << "the mode stays";
    }
  } else {
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.rfind("corvane-sim: error: option --csv " + name.string() + ": ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("flying"), std::string::npos) << "refused before the flight: " << run.out;
    if (c.before != Before::Folder) {
      EXPECT_EQ(ReadFile(target.string()), kEarlier);
      EXPECT_EQ(static_cast<int>(fs::status(target).permissions()), c.mode) << "the mode stays";
    }
    if (c.before == Before::HardLink) {
      EXPECT_EQ(fs::hard_link_count(target), 2u);
      EXPECT_EQ(ReadFile(name.string()), kEarlier);
    }
  }
  EXPECT_TRUE(Temporaries(root.Folder()).empty());
  EXPECT_TRUE(Temporaries(root.Folder() / "data").empty());
}

const char kModesOnWindows[] = "Windows files have no Unix mode to keep";
const char kNamedOnWindows[] = "Windows has no unnamed files: its temporaries are marked for deletion instead";
const char kDanglingOnWindows[] = "wine shows a link that leads to no file as no file at all";

INSTANTIATE_TEST_SUITE_P(
    Names, OutputNameTest,
    ::testing::Values(NameCase{"NewFile", Before::Nothing, 0, false, nullptr, nullptr},
                      NameCase{"SymbolicLink", Before::Link, 0644, false, nullptr, nullptr},
                      NameCase{"ChainOfLinks", Before::LinkChain, 0644, false, nullptr, nullptr},
                      NameCase{"LinkToAFileNotYetThere", Before::DanglingLink, 0, false, nullptr, kDanglingOnWindows},
                      NameCase{"LinkFromAnotherFolder", Before::LinkFromAnotherFolder, 0644, false, nullptr, nullptr},
                      NameCase{"PrivateFileStaysPrivate", Before::File, 0600, false, nullptr, kModesOnWindows},
                      NameCase{"GroupReadableFile", Before::File, 0640, false, nullptr, kModesOnWindows},
                      NameCase{"PrivateFileThroughALink", Before::Link, 0600, false, nullptr, kModesOnWindows},
                      NameCase{"NamedPrivateFileThroughALink", Before::Link, 0600, true, nullptr, kModesOnWindows},
                      NameCase{"NamedNewFile", Before::Nothing, 0, true, nullptr, kNamedOnWindows},
                      NameCase{"WriteProtected", Before::File, 0444, false, "write-protected", nullptr},
                      NameCase{"WriteProtectedThroughALink", Before::Link, 0444, false, "write-protected", nullptr},
                      NameCase{"HardLinked", Before::HardLink, 0644, false, "hard links", nullptr},
                      NameCase{"Folder", Before::Folder, 0, false, "is a folder", nullptr}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

}  // namespace
