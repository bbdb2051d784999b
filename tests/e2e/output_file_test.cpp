// End-to-end checks of the output files: however a run ends, no temporary outlives it and an
// earlier file stays as it was; a name that is a link has its target written and the link
// kept; the mode of a replaced file stays; a file an output may not replace is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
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

// The form of the host's temporaries: ".corvane-sim-", 16 hexadecimal digits, "-", 16 more,
// ".partial".
bool IsTemporaryName(const std::string& name) {
  static const std::regex kForm(R"(\.corvane-sim-[0-9a-f]{16}-[0-9a-f]{16}\.partial)");
  return std::regex_match(name, kForm);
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
  if (c.leavesATemporary) {
    // One temporary per output, under the host's own form of name, never a name a user gives;
    // the next run that writes the same outputs removes them.
    EXPECT_EQ(left.size(), 2u) << "what a killed run leaves";
    for (const std::string& name : left) {
      EXPECT_TRUE(IsTemporaryName(name)) << name;
    }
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
  if (c.leavesATemporary && left.size() == 2) {
    // The next run of the same outputs removes what the killed one left, but not a user's copy
    // of it under a name of the same form, nor one that a process has open.
    std::sort(left.begin(), left.end());
    const std::string copy = left[0].substr(0, left[0].size() - 24) + "0000000000000000.partial";
    fs::copy_file(root.Folder() / left[0], root.Folder() / copy);
    std::ifstream held(root.Folder() / left[1]);
    const SimResult next = RunSimWith(
        {"--root", root.Folder().string(), "--quiet", "--steps", "2", "--csv", earlier, "--svg", root.Path("out.svg")},
        root, "CORVANE_SIM_NO_UNNAMED_FILES", "1", "");
    EXPECT_EQ(next.exitCode, 0) << next.err;
    std::vector<std::string> after = Temporaries(root.Folder());
    std::sort(after.begin(), after.end());
    std::vector<std::string> kept{copy, left[1]};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(after, kept) << "the killed run's own leftover removed, the others kept";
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
                      // Every signal that would end the run, the real-time ones included.
                      EndCase{"NamedRealTimeSignal", End::Signal, "RTMIN", true, false, true},
                      EndCase{"NamedPowerFailure", End::Signal, "PWR", true, false, true},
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
  int keptMode = -1;         ///< the written file's mode, where it is not mode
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
      struct stat status {};
      ASSERT_EQ(stat(written.c_str(), &status), 0);
      EXPECT_EQ(static_cast<int>(status.st_mode & 07777), c.keptMode >= 0 ? c.keptMode : c.mode) << "the mode stays";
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
                      // The table is no program: set-user-ID and set-group-ID bits go, as cp drops them.
                      NameCase{"SetUserIdBitIsNotKept", Before::File, 04755, false, nullptr, kModesOnWindows, 0755},
                      NameCase{"SetGroupIdBitIsNotKept", Before::Link, 02775, true, nullptr, kModesOnWindows, 0775},
                      NameCase{"NamedNewFile", Before::Nothing, 0, true, nullptr, kNamedOnWindows},
                      NameCase{"WriteProtected", Before::File, 0444, false, "write-protected", nullptr},
                      NameCase{"WriteProtectedThroughALink", Before::Link, 0444, false, "write-protected", nullptr},
                      NameCase{"HardLinked", Before::HardLink, 0644, false, "hard links", nullptr},
                      NameCase{"Folder", Before::Folder, 0, false, "is a folder", nullptr}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------

// A sticky folder that everyone may write in (/tmp): a link or a file another user planted
// there is never followed or replaced, whatever the kernel's own protections are set to, and
// root gets no exception; the user's own are.
// How the output's name reaches the user's notes, or the file planted in the sticky folder.
enum class Planted { File, Link, FolderLink };

struct StickyCase {
  const char* label;
  Planted planted;      ///< a file there, a link there to the user's notes, a link there to their folder
  bool othersOwn;       ///< the link or the file belongs to another user
  bool folderOwnsIt;    ///< ... who owns the folder too
  const char* refusal;  ///< what the one error line says; null = the run writes the file
};

void PrintTo(const StickyCase& c, std::ostream* out) { *out << c.label; }

class StickyFolderTest : public ::testing::TestWithParam<StickyCase> {};

// Another user's uid and gid, as root hands them out: nobody's.
constexpr uid_t kOtherUser = 65534;

TEST_P(StickyFolderTest, ALinkOrFileOfAnotherUserThereIsRefused) {
  const StickyCase& c = GetParam();
  if (UnderALauncher()) {
    GTEST_SKIP() << "Windows folders have no sticky bit";
  }
  if (geteuid() != 0) {
    GTEST_SKIP() << "only root can plant a file of another user";
  }
  const TestRoot root(std::string("TARGET = Mars\n"));
  const fs::path shared = root.Folder() / "shared";
  fs::create_directories(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(chown(shared.c_str(), c.folderOwnsIt ? kOtherUser : 0, 0), 0);
  const std::string notes = root.Write("private/notes.txt", "the user's notes\n");
  const bool link = c.planted != Planted::File;
  // The name planted in the shared folder, and the output's name through it.
  fs::path planted = shared / "flight.csv";
  fs::path name = planted;
  switch (c.planted) {
    case Planted::File:
      root.Write("shared/flight.csv", kEarlier);
      fs::permissions(name, fs::perms(0666));
      break;
    case Planted::Link:
      fs::create_symlink(notes, name);
      break;
    case Planted::FolderLink:
      planted = shared / "papers";
      fs::create_symlink(root.Folder() / "private", planted);
      name = planted / "notes.txt";
      break;
  }
  const uid_t owner = c.othersOwn ? kOtherUser : 0;
  ASSERT_EQ(lchown(planted.c_str(), owner, owner), 0);

  const SimResult run =
      RunSim({"--root", root.Folder().string(), "--steps", "2", "--csv", name.string()}, root.Folder().string());
  const fs::path written = link ? fs::path(notes) : name;
  if (c.refusal == nullptr) {
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(written.string()).rfind("step,time,id", 0), 0u);
  } else {
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "corvane-sim: error: option --csv " + name.string() + ": " + c.refusal + "\n");
    EXPECT_EQ(run.out.find("flying"), std::string::npos) << "refused before the flight: " << run.out;
    EXPECT_EQ(ReadFile(written.string()), link ? "the user's notes\n" : kEarlier);
  }
  struct stat status {};
  ASSERT_EQ(lstat(planted.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, c.refusal == nullptr && !link ? 0u : owner) << "the planted name stays its owner's";
  EXPECT_EQ(S_ISLNK(status.st_mode), link);
  EXPECT_TRUE(Temporaries(shared).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Planted, StickyFolderTest,
    ::testing::Values(
        StickyCase{"AnotherUsersLink", Planted::Link, true, false,
                   "it leads through flight.csv, a symbolic link of another user (uid 65534) in a sticky folder that "
                   "everyone may write in, which the host does not follow"},
        // A link on the way to the file, not only at its name, as the kernel's own rule has it.
        StickyCase{"AnotherUsersLinkToAFolder", Planted::FolderLink, true, false,
                   "it leads through papers, a symbolic link of another user (uid 65534) in a sticky folder that "
                   "everyone may write in, which the host does not follow"},
        StickyCase{"AnotherUsersFile", Planted::File, true, false,
                   "the file belongs to another user (uid 65534) in a sticky folder that everyone may write in, so it "
                   "is left as it is"},
        StickyCase{"TheUsersOwnLink", Planted::Link, false, false, nullptr},
        StickyCase{"TheUsersOwnLinkToAFolder", Planted::FolderLink, false, false, nullptr},
        StickyCase{"TheUsersOwnFile", Planted::File, false, false, nullptr},
        // The kernel's rule: the folder's owner may have links and files there that others follow.
        StickyCase{"TheFolderOwnersLink", Planted::Link, true, true, nullptr}),
    [](const ::testing::TestParamInfo<StickyCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------

// No temporary takes a name a user could give: an output named like another's old temporary
// is an output of its own, and files planted where a named temporary once went (a file, a
// FIFO that would hang an open) are neither taken nor removed.
TEST(TemporaryNameTest, NoTemporaryTakesANameAUserCouldGive) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string table = root.Path("x.svg.partial");
  const std::string picture = root.Path("x.svg");
  const std::string planted = root.Write("x.csv.partial", "planted by someone\n");
#if !defined(_WIN32)
  const bool fifo = !UnderALauncher();
  if (fifo) {
    ASSERT_EQ(mkfifo(root.Path("x.html.partial").c_str(), 0666), 0);
  }
#else
  const bool fifo = false;
#endif
  for (const bool named : {false, true}) {
    const SimResult run = RunSimWith({"--root", root.Folder().string(), "--steps", "2", "--csv", table, "--svg",
                                      picture, "--save", root.Path("x.csv"), "--html", root.Path("x.html")},
                                     root, named ? "CORVANE_SIM_NO_UNNAMED_FILES" : "", "1", "");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(table).rfind("step,time,id", 0), 0u) << "the table is where its option named it";
    EXPECT_NE(ReadFile(picture).find("<svg"), std::string::npos);
    EXPECT_EQ(ReadFile(planted), "planted by someone\n");
    if (fifo) {
      EXPECT_TRUE(fs::is_fifo(root.Path("x.html.partial")));
    }
    for (const std::string& left : Temporaries(root.Folder())) {
      EXPECT_FALSE(IsTemporaryName(left)) << left;
    }
  }
  // And a name of the host's own form is no output's.
  const std::string reserved = root.Path(".corvane-sim-0123456789abcdef-0123456789abcdef.partial");
  const SimResult run =
      RunSim({"--root", root.Folder().string(), "--steps", "2", "--csv", reserved}, root.Folder().string());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("its name has the form the host keeps for its temporaries"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(reserved));
}

// ---------------------------------------------------------------------------------------------

// A run whose last output cannot be completed replaces none: every output is written whole and
// flushed before any name changes.
TEST(AllOrNoneTest, AnOutputThatFailsAtTheEndLeavesEveryEarlierFileAsItWas) {
  if (UnderALauncher()) {
    GTEST_SKIP() << "a Linux case: the file size limit of the shell";
  }
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string table = root.Write("a.csv", kEarlier);
  const std::string view = root.Write("v.html", "an earlier view\n");
  // 600 blocks of 512 bytes: the demo's table (170 KB) fits, its view (680 KB) does not.
  const SimResult run = RunSimWith({"--root", root.Folder().string(), "--quiet", "--csv", table, "--html", view}, root,
                                   "", "", "ulimit -f 600;");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err.rfind("corvane-sim: error: option --html " + view + ": writing failed: File too large", 0), 0u)
      << run.err;
  EXPECT_EQ(ReadFile(table), kEarlier) << "the table that was complete is not put in place alone";
  EXPECT_EQ(ReadFile(view), "an earlier view\n");
  EXPECT_TRUE(Temporaries(root.Folder()).empty());
}

// What can be known before the flight is checked before it: a name too long for its folder. One
// of 250 bytes, which fits, is written, though its temporary would not have fitted under a name
// made longer from it.
TEST(AllOrNoneTest, ANameTooLongIsRefusedBeforeTheFlight) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string longest = root.Path(std::string(246, 'n') + ".csv");
  const SimResult fits =
      RunSim({"--root", root.Folder().string(), "--steps", "2", "--csv", longest}, root.Folder().string());
  ASSERT_EQ(fits.exitCode, 0) << fits.err;
  EXPECT_EQ(ReadFile(longest).rfind("step,time,id", 0), 0u);
  const std::string table = root.Write("a.csv", kEarlier);
  const std::string tooLong = root.Path(std::string(300, 'n') + ".csv");
  const SimResult run =
      RunSim({"--root", root.Folder().string(), "--csv", table, "--svg", tooLong}, root.Folder().string());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "corvane-sim: error: option --svg " + tooLong + ": its name is longer than its folder allows\n");
  EXPECT_EQ(run.out.find("flying"), std::string::npos) << "refused before the flight: " << run.out;
  EXPECT_EQ(ReadFile(table), kEarlier);
}

// Where outputs go is fixed when the run starts: a module that changes the working folder in
// flight moves none of them.
TEST(OutputFolderTest, AModuleThatChangesTheWorkingFolderMovesNoOutput) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  root.InstallModule(RogueModuleFile());
  fs::create_directories(root.Folder() / "elsewhere");
  const std::string scenario =
      root.Write("rogue.scn", "BODY Sun 0 0 0 0 0 0\nVESSEL R:Rogue\nMISBEHAVE change-folder\nEND\n");
  root.Write("out.csv", kEarlier);
  const std::string into = std::string("cd ") + root.Folder().string() + " &&";
  const SimResult run = RunSimWith(
      {"--root", root.Folder().string(), "--quiet", scenario, "--steps", "3", "--csv", "out.csv", "--save", "end.scn"},
      root, "", "", into);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(root.Path("out.csv")).rfind("step,time,id", 0), 0u) << "written where it was named";
  EXPECT_TRUE(fs::exists(root.Path("end.scn")));
  EXPECT_FALSE(fs::exists(root.Path("elsewhere/out.csv")));
  EXPECT_FALSE(fs::exists(root.Path("elsewhere/end.scn")));
}

// Signals back to back: the run ends as one of them ends it, never as an error of its own, and
// no temporary is left by a second signal that came while the first was being handled.
TEST(SignalsTest, SignalsBackToBackEndTheRunAsTheFirstAndLeaveNoTemporary) {
  if (UnderALauncher()) {
    GTEST_SKIP() << "a Linux case: signals";
  }
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string table = root.Write("out.csv", kEarlier);
  const std::string sim = SimFile();
  std::string command = "CORVANE_SIM_NO_UNNAMED_FILES=1 '" + sim + "' --root '" + root.Folder().string();
  command += "' --quiet --steps 100000000 --csv '" + table + "' --svg '" + root.Path("out.svg");
  command += "' </dev/null >/dev/null 2>&1 & pid=$!; sleep 0.3; kill -TERM $pid; kill -HUP $pid; kill -USR2 $pid; ";
  command += "wait $pid";
  constexpr int kRuns = 10;
  for (int i = 0; i < kRuns; ++i) {
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    // Signals that are pending together are taken lowest number first: which one comes first
    // is the kernel's to say.
    const int ended = WEXITSTATUS(status) - 128;
    EXPECT_TRUE(ended == SIGTERM || ended == SIGHUP || ended == SIGUSR2) << "run " << i << ": " << WEXITSTATUS(status);
    EXPECT_TRUE(Temporaries(root.Folder()).empty()) << "run " << i;
    EXPECT_EQ(ReadFile(table), kEarlier);
  }
}

// A fault signal sent by another process (kill -BUS) ends the run as that signal does, in one
// line that says so, not as a crash of a module.
TEST(SignalsTest, AFaultSignalFromAnotherProcessIsNoCrash) {
  if (UnderALauncher()) {
    GTEST_SKIP() << "a Linux case: signals";
  }
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string table = root.Write("out.csv", kEarlier);
  const SimResult run =
      RunSimWith({"--root", root.Folder().string(), "--quiet", "--steps", "100000000", "--csv", table}, root, "", "",
                 "timeout -s BUS 0.5");
  EXPECT_NE(run.exitCode, 0);
  // Under the sanitizers their report of the signal follows the host's line.
  EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "corvane-sim: error: ended by SIGBUS, sent by another process\n")
      << run.err;
  EXPECT_EQ(ReadFile(table), kEarlier);
}

// Names that lead into /proc stand for open files, not names: refused, as are files and
// folders the file system keeps from being replaced (chattr +i, +a), where chattr works.
TEST(OutputNameTest, FilesThatCannotBeReplacedAreNamedBeforeTheFlight) {
  if (UnderALauncher()) {
    GTEST_SKIP() << "Linux's /proc and file flags";
  }
  const TestRoot root(std::string("TARGET = Mars\n"));
  const SimResult toStdout = RunSim({"--root", root.Folder().string(), "--csv", "/dev/stdout"}, root.Folder().string());
  EXPECT_EQ(toStdout.exitCode, 1);
  EXPECT_NE(toStdout.err.find("option --csv /dev/stdout: it leads through self, a link of /proc"), std::string::npos)
      << toStdout.err;
  const std::string locked = root.Write("locked.csv", kEarlier);
  fs::create_directories(root.Folder() / "log");
  const std::string appended = root.Write("log/out.csv", kEarlier);
  const std::string flag = "chattr +i '" + locked + "' 2>/dev/null && chattr +a '" + root.Path("log") + "' 2>/dev/null";
  if (std::system(flag.c_str()) != 0) {
    std::system(("chattr -i '" + locked + "' 2>/dev/null").c_str());
    GTEST_SKIP() << "no chattr, or a file system without its flags";
  }
  const SimResult immutable = RunSim({"--root", root.Folder().string(), "--csv", locked}, root.Folder().string());
  const SimResult appendOnly = RunSim({"--root", root.Folder().string(), "--csv", appended}, root.Folder().string());
  EXPECT_EQ(std::system(("chattr -i '" + locked + "'; chattr -a '" + root.Path("log") + "'").c_str()), 0);
  EXPECT_EQ(immutable.exitCode, 1);
  EXPECT_NE(immutable.err.find("the file is immutable (chattr +i)"), std::string::npos) << immutable.err;
  EXPECT_EQ(appendOnly.exitCode, 1);
  EXPECT_NE(appendOnly.err.find("its folder is append-only (chattr +a)"), std::string::npos) << appendOnly.err;
  EXPECT_EQ(immutable.out.find("flying"), std::string::npos) << "refused before the flight";
  EXPECT_EQ(appendOnly.out.find("flying"), std::string::npos) << "refused before the flight";
  EXPECT_EQ(ReadFile(locked), kEarlier);
  EXPECT_EQ(ReadFile(appended), kEarlier);
  EXPECT_TRUE(Temporaries(root.Folder() / "log").empty());
}

// A run whose event log cannot be written (standard output on a full disk, /dev/full) ends
// before any output is replaced, with one line; so does --help that cannot be written.
TEST(StandardOutputTest, AnEventLogThatCannotBeWrittenReplacesNoOutput) {
  if (UnderALauncher()) {
    GTEST_SKIP() << "a Linux case: /dev/full";
  }
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string table = root.Write("out.csv", kEarlier);
  const std::string sim = SimFile();
  const std::string errors = root.Path("errors.txt");
  const std::string flight = "'" + sim + "' --root '" + root.Folder().string() + "' --steps 3 --csv '" + table +
                             "' >/dev/full 2>'" + errors + "'";
  const int flown = std::system(flight.c_str());
  ASSERT_TRUE(WIFEXITED(flown));
  EXPECT_EQ(WEXITSTATUS(flown), 1);
  EXPECT_EQ(ReadFile(errors),
            "corvane-sim: error: the event log could not be written to standard output; no output was replaced\n");
  EXPECT_EQ(ReadFile(table), kEarlier);
  const int helped = std::system(("'" + sim + "' --help >/dev/full 2>'" + errors + "'").c_str());
  ASSERT_TRUE(WIFEXITED(helped));
  EXPECT_EQ(WEXITSTATUS(helped), 1);
  EXPECT_EQ(ReadFile(errors), "corvane-sim: error: standard output could not be written\n");
}

}  // namespace
