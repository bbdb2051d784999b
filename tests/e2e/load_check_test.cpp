// End-to-end checks of the load in a process of its own: a module whose loading ends the
// process (a crash in its load-time code, a corrupt file that crashes the system's loader, an
// exit) ends the host's checking process only, and the host names the file and what happened
// in one line, exit status 1, with no output file touched.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim_process.h"
#include "test_root.h"

namespace fs = std::filesystem;

namespace {

bool UnderALauncher() {
  const char* launcher = std::getenv("CORVANE_E2E_LAUNCHER");
  return (launcher != nullptr && *launcher != '\0') || *CORVANE_E2E_DEFAULT_LAUNCHER != '\0';
}

const char kEarlier[] = "an earlier run's table\n";

// The run ended by itself with one error line that names the module file and says what
// happened, and left every output as it was.
void ExpectRefusedWithOneLine(const SimResult& run, const TestRoot& root, const std::string& module,
                              const std::string& what) {
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.err.rfind("corvane-sim: error: ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_NE(run.err.find(module), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(what), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(root.Path("out.csv")), kEarlier);
  for (const auto& entry : fs::directory_iterator(root.Folder())) {
    EXPECT_NE(entry.path().extension(), ".partial") << entry.path();
    EXPECT_NE(entry.path().filename(), "out.scn");
  }
}

// ---------------------------------------------------------------------------------------------

struct LoadEndCase {
  const char* label;
  const char* how;                  ///< CORVANE_E2E_ROGUE_LOAD: how the rogue module ends its load
  const char* linux;                ///< what the error says on Linux
  const char* windows;              ///< and on Windows; null where Windows has no such end
  const char* timeLimit = nullptr;  ///< --load-timeout; null = the default
};

void PrintTo(const LoadEndCase& c, std::ostream* out) { *out << c.label; }

class LoadEndTest : public ::testing::TestWithParam<LoadEndCase> {};

TEST_P(LoadEndTest, AModuleWhoseLoadEndsTheProcessIsNamedWithWhatHappened) {
  const LoadEndCase& c = GetParam();
  if (UnderALauncher() && c.windows == nullptr) {
    GTEST_SKIP() << "no such end on Windows";
  }
  const TestRoot root(std::string("TARGET = Mars\n"));
  root.InstallModule(RogueModuleFile());
  root.Write("out.csv", kEarlier);
  const std::string scenario = root.Write("rogue.scn", "BODY Sun 0 0 0 0 0 0\nVESSEL R:Rogue\nEND\n");
  std::vector<std::string> arguments = {"--root", root.Folder().string(), scenario, "--csv", root.Path("out.csv"),
                                        "--save", root.Path("out.scn")};
  if (c.timeLimit != nullptr) {
    arguments.insert(arguments.end(), {"--load-timeout", c.timeLimit});
  }
  setenv("CORVANE_E2E_ROGUE_LOAD", c.how, 1);
  const SimResult run = RunSim(arguments, root.Folder().string());
  unsetenv("CORVANE_E2E_ROGUE_LOAD");
  ExpectRefusedWithOneLine(run, root, fs::path(RogueModuleFile()).filename().string(),
                           UnderALauncher() ? c.windows : c.linux);
  EXPECT_EQ(run.out.find("module Rogue loaded"), std::string::npos) << run.out;
}

// Windows' loader runs a module's DllMain under an exception handler of its own: an exception
// there fails the load, which the host reports as it reports any failed load, with the code.
const char kFailedLoad[] = "cannot load";

INSTANTIATE_TEST_SUITE_P(
    Ends, LoadEndTest,
    ::testing::Values(
        LoadEndCase{"Crash", "crash", "crashed the loader (SIGSEGV)", kFailedLoad},
        LoadEndCase{"Trap", "trap", "crashed the loader (SIGILL)", kFailedLoad},
        LoadEndCase{"StackOverflow", "stack-overflow", "crashed the loader (SIGSEGV)", kFailedLoad},
        LoadEndCase{"Abort", "abort", "crashed the loader (SIGABRT)", "ended the loader with exit status 3"},
        LoadEndCase{"Exit", "exit", "ended the loader with exit status 3 before its load was done",
                    "ended the loader with exit status 3 before its load was done"},
        LoadEndCase{"Breakpoint", "breakpoint", "crashed the loader (SIGTRAP)", kFailedLoad},
        // Writes what the checking process once wrote when its load had returned, and
        // the start of what it says now, then exits well: no word of the process's own.
        LoadEndCase{"ForgedOutcome", "forge", "ended the loader with exit status 0 before its load was done",
                    "ended the loader with exit status 0 before its load was done"},
        LoadEndCase{"Stop", "stop", "stopped the loader (SIGSTOP) before its load was done", nullptr},
        LoadEndCase{"EndlessLoop", "loop",
                    "did not finish loading within 1 s (the load check's time limit, --load-timeout)",
                    "did not finish loading within 1 s (the load check's time limit, --load-timeout)", "1"}),
    [](const ::testing::TestParamInfo<LoadEndCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------

// Load-time code that does odd things but lets the load return: the host takes no word of the
// module's for the checking process's, waits for that process and not for what it started, and
// loads the very file it checked. Each flies.
struct OddLoadCase {
  const char* label;
  const char* how;      ///< CORVANE_E2E_ROGUE_LOAD
  bool startsAProcess;  ///< the module starts one, which must end with the check
};

void PrintTo(const OddLoadCase& c, std::ostream* out) { *out << c.label; }

class OddLoadTest : public ::testing::TestWithParam<OddLoadCase> {};

// Whether the process numbered pid has ended, waiting a while for it: gone, or a zombie that
// whoever inherited it has not reaped yet (a container's first process may never reap it).
bool ProcessEnds(long pid) {
  for (int wait = 0; wait < 100; ++wait) {
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      return true;
    }
    // The state follows the command's name in parentheses: "PID (NAME) Z ...".
    const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t nameEnd = status.rfind(')');
    if (nameEnd != std::string::npos && status.compare(nameEnd, 4, ") Z ") == 0) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Whether the process that beats in the file (on Windows, where its number is not Linux's) has
// ended: the file grows no more. False if it never beat.
bool BeatsStop(const std::string& file) {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int wait = 0; wait < 20; ++wait) {
    const std::size_t before = ReadFile(file).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::size_t after = ReadFile(file).size();
    if (before > 0 && after == before) {
      return true;
    }
  }
  return false;
}

std::vector<long> NotedProcesses(const std::string& file) {
  std::istringstream lines(ReadFile(file));
  std::vector<long> pids;
  for (long pid = 0; lines >> pid;) {
    pids.push_back(pid);
  }
  return pids;
}

TEST_P(OddLoadTest, TheModuleFlies) {
  const OddLoadCase& c = GetParam();
  const TestRoot root(std::string("TARGET = Mars\n"));
  root.InstallModule(RogueModuleFile());
  const fs::path self = root.Folder() / "Modules" / fs::path(RogueModuleFile()).filename();
  // Moved over the module's name by its first load: a module file the host would refuse.
  const fs::path replacement = root.Folder() / ("Replacement" + self.extension().string());
  fs::copy_file(PartialModuleFile(), replacement);
  const std::string scenario = root.Write("rogue.scn", "BODY Sun 0 0 0 0 0 0\nVESSEL R:Rogue\nEND\n");
  setenv("CORVANE_E2E_ROGUE_LOAD", c.how, 1);
  setenv("CORVANE_E2E_ROGUE_MARK", root.Path("first-load").c_str(), 1);
  setenv("CORVANE_E2E_ROGUE_LOG", root.Path("rogue.log").c_str(), 1);
  setenv("CORVANE_E2E_ROGUE_PIDS", root.Path("pids").c_str(), 1);
  setenv("CORVANE_E2E_ROGUE_BEATS", root.Path("beats").c_str(), 1);
  setenv("CORVANE_E2E_ROGUE_SELF", self.string().c_str(), 1);
  setenv("CORVANE_E2E_ROGUE_REPLACEMENT", replacement.string().c_str(), 1);
  // A run that waits for what the module started would outlast this.
  const char* launcher = std::getenv("CORVANE_E2E_LAUNCHER");
  const std::string kept = launcher != nullptr ? launcher : CORVANE_E2E_DEFAULT_LAUNCHER;
  setenv("CORVANE_E2E_LAUNCHER", ("timeout 60 " + kept).c_str(), 1);
  const SimResult run = RunSim({"--root", root.Folder().string(), scenario, "--steps", "2"}, root.Folder().string());
  setenv("CORVANE_E2E_LAUNCHER", kept.c_str(), 1);
  for (const char* variable :
       {"CORVANE_E2E_ROGUE_LOAD", "CORVANE_E2E_ROGUE_MARK", "CORVANE_E2E_ROGUE_LOG", "CORVANE_E2E_ROGUE_PIDS",
        "CORVANE_E2E_ROGUE_BEATS", "CORVANE_E2E_ROGUE_SELF", "CORVANE_E2E_ROGUE_REPLACEMENT"}) {
    unsetenv(variable);
  }
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("module Rogue loaded"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("summary: 2 steps"), std::string::npos) << run.out;
  // What the module started in the check ends with the check.
  if (!c.startsAProcess) {
    return;
  }
  if (UnderALauncher()) {
    EXPECT_TRUE(BeatsStop(root.Path("beats"))) << "the process that the module started lives on, or never ran";
    return;
  }
  const std::vector<long> pids = NotedProcesses(root.Path("pids"));
  EXPECT_EQ(pids.size(), 1u) << "the module started one process";
  for (long pid : pids) {
    EXPECT_TRUE(ProcessEnds(pid)) << "process " << pid << " that the module started lives on";
  }
}

INSTANTIATE_TEST_SUITE_P(Loads, OddLoadTest,
                         ::testing::Values(OddLoadCase{"ReopensItsErrorStream", "reopen-stderr", false},
                                           OddLoadCase{"RenamesAnotherFileOverItsOwn", "rename-over", false},
                                           OddLoadCase{"WritesAnotherFileOverItsOwn", "write-over", false},
                                           OddLoadCase{"StartsAProcessThatHoldsTheErrorStream", "spawn", true}),
                         [](const ::testing::TestParamInfo<OddLoadCase>& info) {
                           return std::string(info.param.label);
                         });

// A library that a module loads by a bare name is never taken from the working folder, where
// anyone may have left one (on Windows the host takes that folder out of the search); named by
// its full name there, the same file loads, and the module then exits with status 5.
TEST(LoadCheckTest, NoLibraryIsTakenFromTheWorkingFolder) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  root.InstallModule(RogueModuleFile());
  const fs::path partial = PartialModuleFile();
  const fs::path planted = root.Folder() / ("CorvanePlanted" + partial.extension().string());
  fs::copy_file(partial, planted);
  setenv("CORVANE_E2E_ROGUE_PLANTED", planted.string().c_str(), 1);
  const std::string scenario = root.Write("rogue.scn", "BODY Sun 0 0 0 0 0 0\nVESSEL R:Rogue\nEND\n");
  const fs::path before = fs::current_path();
  fs::current_path(root.Folder());
  setenv("CORVANE_E2E_ROGUE_LOAD", "load-planted", 1);
  const SimResult bare = RunSim({"--root", root.Folder().string(), scenario, "--steps", "1"}, root.Folder().string());
  setenv("CORVANE_E2E_ROGUE_LOAD", "load-planted-by-path", 1);
  const SimResult byPath = RunSim({"--root", root.Folder().string(), scenario, "--steps", "1"}, root.Folder().string());
  unsetenv("CORVANE_E2E_ROGUE_LOAD");
  unsetenv("CORVANE_E2E_ROGUE_PLANTED");
  fs::current_path(before);
  EXPECT_EQ(bare.exitCode, 0) << bare.err;
  EXPECT_NE(bare.out.find("module Rogue loaded"), std::string::npos) << bare.out;
  EXPECT_EQ(byPath.exitCode, 1) << byPath.err;
  EXPECT_NE(byPath.err.find("ended the loader with exit status 5"), std::string::npos) << byPath.err;
}

// The checking process ends with the host, even one killed (SIGKILL) while the check waits.
TEST(LoadCheckTest, TheCheckingProcessEndsWithTheHost) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  root.InstallModule(RogueModuleFile());
  const std::string scenario = root.Write("rogue.scn", "BODY Sun 0 0 0 0 0 0\nVESSEL R:Rogue\nEND\n");
  setenv("CORVANE_E2E_ROGUE_LOAD", "note-and-hang", 1);
  setenv("CORVANE_E2E_ROGUE_PIDS", root.Path("pids").c_str(), 1);
  setenv("CORVANE_E2E_ROGUE_BEATS", root.Path("beats").c_str(), 1);
  const char* launcher = std::getenv("CORVANE_E2E_LAUNCHER");
  const std::string kept = launcher != nullptr ? launcher : CORVANE_E2E_DEFAULT_LAUNCHER;
  // Under wine the host needs longer to start its checking process.
  setenv("CORVANE_E2E_LAUNCHER", ((UnderALauncher() ? "timeout -s KILL 8 " : "timeout -s KILL 2 ") + kept).c_str(), 1);
  const SimResult run =
      RunSim({"--root", root.Folder().string(), scenario, "--load-timeout", "600"}, root.Folder().string());
  setenv("CORVANE_E2E_LAUNCHER", kept.c_str(), 1);
  unsetenv("CORVANE_E2E_ROGUE_LOAD");
  unsetenv("CORVANE_E2E_ROGUE_PIDS");
  unsetenv("CORVANE_E2E_ROGUE_BEATS");
  EXPECT_NE(run.exitCode, 0);
  if (UnderALauncher()) {
    EXPECT_TRUE(BeatsStop(root.Path("beats"))) << "the checking process outlives the host, or never ran";
    return;
  }
  const std::vector<long> pids = NotedProcesses(root.Path("pids"));
  ASSERT_EQ(pids.size(), 1u) << "the checking process noted itself";
  EXPECT_TRUE(ProcessEnds(pids.front())) << "the checking process " << pids.front() << " outlives the host";
}

// A crash of the module's load-time code in the host's own load, after the check went well:
// the host's last word names the module, whose code it does not know yet.
TEST(LoadCheckTest, ACrashInTheHostsOwnLoadNamesTheModule) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  root.InstallModule(RogueModuleFile());
  const std::string scenario = root.Write("rogue.scn", "BODY Sun 0 0 0 0 0 0\nVESSEL R:Rogue\nEND\n");
  setenv("CORVANE_E2E_ROGUE_LOAD", "crash-when-loaded-again", 1);
  setenv("CORVANE_E2E_ROGUE_MARK", root.Path("first-load").c_str(), 1);
  const SimResult run = RunSim({"--root", root.Folder().string(), scenario}, root.Folder().string());
  unsetenv("CORVANE_E2E_ROGUE_LOAD");
  unsetenv("CORVANE_E2E_ROGUE_MARK");
  const std::string module = fs::path(RogueModuleFile()).filename().string();
  EXPECT_NE(run.exitCode, 0);
  if (UnderALauncher()) {
    // Windows' loader runs DllMain under a handler of its own, which fails the load.
    EXPECT_EQ(run.err.rfind("corvane-sim: error: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(": cannot load "), std::string::npos) << run.err;
  } else {
    EXPECT_EQ(run.err.rfind("corvane-sim: error: crashed (SIGSEGV) in the module ", 0), 0u) << run.err;
  }
  EXPECT_NE(run.err.find(module), std::string::npos) << run.err;
}

// Started with SIGCHLD ignored, the host still waits for its checking process and sees how it
// ended, rather than a failed wait read as "exit status 0".
TEST(LoadCheckTest, AHostStartedWithChildSignalsIgnoredSeesHowTheCheckEnded) {
  if (UnderALauncher()) {
    GTEST_SKIP() << "Windows has no SIGCHLD";
  }
  const TestRoot root(std::string("TARGET = Mars\n"));
  root.InstallModule(RogueModuleFile());
  root.Write("out.csv", kEarlier);
  const std::string scenario = root.Write("rogue.scn", "BODY Sun 0 0 0 0 0 0\nVESSEL R:Rogue\nEND\n");
  setenv("CORVANE_E2E_ROGUE_LOAD", "crash", 1);
  setenv("CORVANE_E2E_LAUNCHER", "perl -e '$SIG{CHLD} = \"IGNORE\"; exec @ARGV or die'", 1);
  const SimResult run =
      RunSim({"--root", root.Folder().string(), scenario, "--csv", root.Path("out.csv")}, root.Folder().string());
  unsetenv("CORVANE_E2E_LAUNCHER");
  unsetenv("CORVANE_E2E_ROGUE_LOAD");
  ExpectRefusedWithOneLine(run, root, fs::path(RogueModuleFile()).filename().string(), "crashed the loader (SIGSEGV)");
}

// Without /proc, which the host needs to start itself again and to load the file it checked,
// no module can be flown: one line names the module and why.
TEST(LoadCheckTest, WithoutProcTheLineNamesTheModuleAndWhy) {
  if (UnderALauncher()) {
    GTEST_SKIP() << "Linux only";
  }
#if defined(__SANITIZE_ADDRESS__)
  // Built with the tests: the sanitizers' own run-time reads /proc, and reports that it cannot.
  GTEST_SKIP() << "the sanitizers need /proc themselves";
#endif
  if (std::system("unshare -m sh -c 'umount /proc' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no mount namespace of its own to run without /proc in (needs root or unshare)";
  }
  const TestRoot root(std::string("TARGET = Mars\n"));
  root.Write("out.csv", kEarlier);
  setenv("CORVANE_E2E_LAUNCHER", "unshare -m sh -c 'umount /proc && exec \"$0\" \"$@\"'", 1);
  const SimResult run =
      RunSim({"--root", root.Folder().string(), "--csv", root.Path("out.csv")}, root.Folder().string());
  unsetenv("CORVANE_E2E_LAUNCHER");
  ExpectRefusedWithOneLine(run, root, fs::path(ModuleFile()).filename().string(), "/proc is not mounted");
}

// The hidden option given by hand without its file, or with two: one line, exit status 2.
TEST(LoadCheckTest, TheHiddenOptionWithoutOneFileIsOneLine) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string module = (root.Folder() / "Modules" / fs::path(ModuleFile()).filename()).string();
  const std::vector<std::vector<std::string>> commands = {{"--internal-load-check"},
                                                          {"--internal-load-check", module, module},
                                                          {"--internal-load-check", "--what", module}};
  for (const std::vector<std::string>& command : commands) {
    const SimResult run = RunSim(command, root.Folder().string());
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(run.err.rfind("corvane-sim: error: option --internal-load-check: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_EQ(run.out, "");
  }
  // And with its one file, the module loads there and says nothing.
  const SimResult loaded = RunSim({"--internal-load-check", module}, root.Folder().string());
  EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
  EXPECT_EQ(loaded.err, "");
}

// ---------------------------------------------------------------------------------------------

// A module whose load the system's loader refuses in the checking process is reported there,
// in the failed load's own line, and never loaded again in the host's own process, where its
// refused start-up code would run with nothing to guard the host. Each attempt to load it is
// seen from outside: on Windows its DllMain notes each attach in a file; on Linux the dynamic
// loader's debug output, one file per process, names the module in each process that loads it.
// A refusal of thousands of bytes (a root folder 1,400 bytes deep, named in the line and again in
// the loader's own words) reaches the host whole from the checking process, and is cut in its
// middle: its start, which names the file, is kept.
TEST(RefusedModuleTest, ALongRefusalKeepsItsStartNamingTheFile) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  fs::path deep = root.Folder();
  for (int i = 0; i < 7; ++i) {
    deep /= std::string(200, static_cast<char>('a' + i));
  }
  fs::create_directories(deep / "Modules");
  fs::copy_file(RefusedModuleFile(), deep / "Modules" / fs::path(RefusedModuleFile()).filename());
  const std::string scenario = root.Write("refused.scn", "BODY Sun 0 0 0 0 0 0\nVESSEL F:Refused\nEND\n");
  const SimResult run = RunSim({"--root", deep.string(), scenario}, root.Folder().string());
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_LE(run.err.size(), 1024U) << run.err;
  // The module file's name, from the start of the root folder on.
  EXPECT_NE(run.err.find(deep.generic_string().substr(0, 400)), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("..."), std::string::npos) << run.err;
}

TEST(RefusedModuleTest, ALoadRefusedInTheCheckIsReportedAndNotTriedAgain) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  root.InstallModule(RefusedModuleFile());
  root.Write("out.csv", kEarlier);
  const std::string scenario = root.Write("refused.scn", "BODY Sun 0 0 0 0 0 0\nVESSEL F:Refused\nEND\n");
  const std::string module = fs::path(RefusedModuleFile()).filename().string();
  const std::string attaches = root.Path("attaches.log");
  const std::string debugOutput = root.Path("loader-debug");
  setenv("CORVANE_E2E_REFUSED_LOG", attaches.c_str(), 1);
  if (!UnderALauncher()) {
    setenv("LD_DEBUG", "files", 1);
    setenv("LD_DEBUG_OUTPUT", debugOutput.c_str(), 1);
  }
  const SimResult run = RunSim(
      {"--root", root.Folder().string(), scenario, "--csv", root.Path("out.csv"), "--save", root.Path("out.scn")},
      root.Folder().string());
  unsetenv("CORVANE_E2E_REFUSED_LOG");
  unsetenv("LD_DEBUG");
  unsetenv("LD_DEBUG_OUTPUT");
  ExpectRefusedWithOneLine(run, root, module, "cannot load ");
  EXPECT_NE(run.err.find("Modules/" + module + ": "), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("the loader"), std::string::npos) << "reported as the load's refusal: " << run.err;
  int loads = 0;
  if (UnderALauncher()) {
    const std::string log = ReadFile(attaches);
    for (std::size_t at = log.find("attached"); at != std::string::npos; at = log.find("attached", at + 1)) {
      ++loads;
    }
  } else {
    // The module is loaded by the descriptor the host opened it as: the only file the loader
    // opens through /proc/self/fd in either process.
    for (const auto& entry : fs::directory_iterator(root.Folder())) {
      if (entry.path().filename().string().rfind("loader-debug.", 0) == 0 &&
          ReadFile(entry.path().string()).find("file=/proc/self/fd/") != std::string::npos) {
        ++loads;
      }
    }
  }
  EXPECT_EQ(loads, 1) << "the checking process loads it, the host does not";
}

// ---------------------------------------------------------------------------------------------

// A full-length copy of the real Linux module with one entry of its dynamic section pointing
// far outside the file: the system's loader follows it, while it maps the file or runs its
// constructors, and crashes.
struct DynamicEntryCase {
  const char* label;
  std::int64_t tag;  ///< the entry, by its ELF tag
};

void PrintTo(const DynamicEntryCase& c, std::ostream* out) { *out << c.label; }

class CorruptModuleTest : public ::testing::TestWithParam<DynamicEntryCase> {};

template <typename T>
T At(const std::string& bytes, std::size_t offset) {
  T value{};
  if (offset + sizeof value <= bytes.size()) {
    std::memcpy(&value, bytes.data() + offset, sizeof value);
  }
  return value;
}

// The file offset of the dynamic entry with tag in a 64-bit little-endian ELF file; 0 if none.
std::size_t DynamicEntry(const std::string& elf, std::int64_t tag) {
  const auto programHeaders = At<std::uint64_t>(elf, 0x20);
  const auto entrySize = At<std::uint16_t>(elf, 0x36);
  const auto count = At<std::uint16_t>(elf, 0x38);
  constexpr std::uint32_t kDynamicSegment = 2;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t header = programHeaders + i * entrySize;
    if (At<std::uint32_t>(elf, header) != kDynamicSegment) {
      continue;
    }
    const auto offset = At<std::uint64_t>(elf, header + 8);
    const auto size = At<std::uint64_t>(elf, header + 32);
    for (std::size_t entry = offset; entry + 16 <= offset + size; entry += 16) {
      if (At<std::int64_t>(elf, entry) == tag) {
        return entry;
      }
    }
  }
  return 0;
}

TEST_P(CorruptModuleTest, AFileThatCrashesTheSystemsLoaderIsNamedWithTheSignal) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const fs::path module = root.Folder() / "Modules" / fs::path(ModuleFile()).filename();
  std::string bytes = ReadFile(module.string());
  if (bytes.compare(0, 5,
                    "\x7f"
                    "ELF\x02") != 0) {
    GTEST_SKIP() << "not a 64-bit ELF module";
  }
  const std::size_t entry = DynamicEntry(bytes, GetParam().tag);
  ASSERT_NE(entry, 0u) << "the module has no dynamic entry " << GetParam().tag;
  const std::uint64_t farAway = 0x00007ff000000000ULL;
  std::memcpy(&bytes[entry + 8], &farAway, sizeof farAway);
  std::ofstream(module, std::ios::binary | std::ios::trunc) << bytes;
  root.Write("out.csv", kEarlier);
  const SimResult run =
      RunSim({"--root", root.Folder().string(), "--csv", root.Path("out.csv"), "--save", root.Path("out.scn")},
             root.Folder().string());
  ExpectRefusedWithOneLine(run, root, module.filename().string(), "crashed the loader (SIG");
}

// Tags of the ELF dynamic section.
constexpr std::int64_t kStringTable = 5, kSymbolTable = 6, kInitArray = 25, kGnuHash = 0x6ffffef5;

INSTANTIATE_TEST_SUITE_P(
    Entries, CorruptModuleTest,
    ::testing::Values(DynamicEntryCase{"StringTable", kStringTable}, DynamicEntryCase{"SymbolTable", kSymbolTable},
                      DynamicEntryCase{"Constructors", kInitArray}, DynamicEntryCase{"HashTable", kGnuHash}),
    [](const ::testing::TestParamInfo<DynamicEntryCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------

// Full-length copies of the real module with random bytes changed, from a fixed seed: each run
// ends by itself with its own word. It flies, or stops with an error line (the file check, the
// loader's refusal, a crash of the checking process), or the host crashes in the module's code
// later and says so in one line before it ends; no copy kills the host without a word, and none
// touches an output. A copy whose code loops for ever in flight is cut off and not judged.
TEST(RandomlyCorruptModuleTest, EveryCopyEndsWithAWordOfItsOwn) {
  if (UnderALauncher()) {
    // Seen under wine: a copy whose code breaks wine's own exception dispatch ends the process
    // with wine's "Segmentation fault", before any handler of the host's runs.
    GTEST_SKIP() << "under wine a corrupt module's code can end wine itself";
  }
  const TestRoot root(std::string("TARGET = Mars\n"));
  const fs::path module = root.Folder() / "Modules" / fs::path(ModuleFile()).filename();
  const std::string whole = ReadFile(module.string());
  ASSERT_GT(whole.size(), 1000u);
  constexpr int kCopies = 40;
  constexpr int kChangedBytes = 8;
  std::mt19937 random(16);
  std::uniform_int_distribution<std::size_t> place(0, whole.size() - 1);
  std::uniform_int_distribution<int> value(0, 255);
  const char* launcher = std::getenv("CORVANE_E2E_LAUNCHER");
  const std::string kept = launcher != nullptr ? launcher : CORVANE_E2E_DEFAULT_LAUNCHER;
  setenv("CORVANE_E2E_LAUNCHER", ("timeout 10 " + kept).c_str(), 1);
  for (int copy = 0; copy < kCopies; ++copy) {
    std::string bytes = whole;
    std::ostringstream changes;
    for (int i = 0; i < kChangedBytes; ++i) {
      const std::size_t at = place(random);
      bytes[at] = static_cast<char>(value(random));
      changes << at << " ";
    }
    std::ofstream(module, std::ios::binary | std::ios::trunc) << bytes;
    root.Write("out.csv", kEarlier);
    // A load that does not end is cut off by the host itself, with its line, before the
    // timeout's 10 s.
    const SimResult run = RunSim({"--root", root.Folder().string(), "--steps", "3", "--keys", "1:press:K", "--quiet",
                                  "--csv", root.Path("out.csv"), "--load-timeout", "5"},
                                 root.Folder().string());
    const std::string what = "copy " + std::to_string(copy) + ", bytes changed at " + changes.str() + ": " + run.err;
    if (run.exitCode == 0 || run.exitCode == 124) {
      continue;  // it flew, or its code loops
    }
    if (run.err.find("ERROR: AddressSanitizer") != std::string::npos ||
        run.err.find("runtime error:") != std::string::npos) {
      continue;  // under the sanitizers, which find the corrupt code's wrong access first and report it
    }
    // Warnings and the module's own words (a refused vessel's message) may come first; then the
    // one error line (a sanitizer's report may follow it).
    std::istringstream lines(run.err);
    std::string line;
    while (std::getline(lines, line) &&
           (line.rfind("corvane-sim: warning: ", 0) == 0 || line.rfind("corvane-sim: ", 0) != 0)) {
    }
    EXPECT_EQ(line.rfind("corvane-sim: error: ", 0), 0u) << what;
    if (run.exitCode != 1) {
      EXPECT_NE(line.find("crashed ("), std::string::npos) << "died without a word: " << what;
    }
    EXPECT_EQ(ReadFile(root.Path("out.csv")), kEarlier) << what;
    for (const auto& entry : fs::directory_iterator(root.Folder())) {
      EXPECT_NE(entry.path().extension(), ".partial") << entry.path() << " " << what;
    }
  }
  if (launcher != nullptr) {
    setenv("CORVANE_E2E_LAUNCHER", kept.c_str(), 1);
  } else {
    unsetenv("CORVANE_E2E_LAUNCHER");
  }
}

}  // namespace
