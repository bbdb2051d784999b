// End-to-end checks of the load in a process of its own: a module whose loading ends the
// process (a crash in its load-time code, a corrupt file that crashes the system's loader, an
// exit) ends the host's checking process only, and the host names the file and what happened
// in one line, exit status 1, with no output file touched.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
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
  const char* how;      ///< CORVANE_E2E_ROGUE_LOAD: how the rogue module ends its load
  const char* linux;    ///< what the error says on Linux
  const char* windows;  ///< and on Windows
};

void PrintTo(const LoadEndCase& c, std::ostream* out) { *out << c.label; }

class LoadEndTest : public ::testing::TestWithParam<LoadEndCase> {};

TEST_P(LoadEndTest, AModuleWhoseLoadEndsTheProcessIsNamedWithWhatHappened) {
  const LoadEndCase& c = GetParam();
  const TestRoot root(std::string("TARGET = Mars\n"));
  root.InstallModule(RogueModuleFile());
  root.Write("out.csv", kEarlier);
  const std::string scenario = root.Write("rogue.scn", "BODY Sun 0 0 0 0 0 0\nVESSEL R:Rogue\nEND\n");
  setenv("CORVANE_E2E_ROGUE_LOAD", c.how, 1);
  const SimResult run = RunSim(
      {"--root", root.Folder().string(), scenario, "--csv", root.Path("out.csv"), "--save", root.Path("out.scn")},
      root.Folder().string());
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
    ::testing::Values(LoadEndCase{"Crash", "crash", "crashed the loader (SIGSEGV)", kFailedLoad},
                      LoadEndCase{"Trap", "trap", "crashed the loader (SIGILL)", kFailedLoad},
                      LoadEndCase{"StackOverflow", "stack-overflow", "crashed the loader (SIGSEGV)", kFailedLoad},
                      LoadEndCase{"Abort", "abort", "crashed the loader (SIGABRT)",
                                  "ended the loader with exit status 3"},
                      LoadEndCase{"Exit", "exit", "ended the loader with exit status 3 before its load was done",
                                  "ended the loader with exit status 3 before its load was done"}),
    [](const ::testing::TestParamInfo<LoadEndCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------

// A module whose load the system's loader refuses in the checking process is reported there,
// in the failed load's own line, and never loaded again in the host's own process, where its
// refused start-up code would run with nothing to guard the host. Each attempt to load it is
// seen from outside: on Windows its DllMain notes each attach in a file; on Linux the dynamic
// loader's debug output, one file per process, names the module in each process that loads it.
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
// touches an output. A copy whose code loops for ever is cut off and not judged.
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
    const SimResult run = RunSim({"--root", root.Folder().string(), "--steps", "3", "--keys", "1:press:K", "--quiet",
                                  "--csv", root.Path("out.csv")},
                                 root.Folder().string());
    const std::string what = "copy " + std::to_string(copy) + ", bytes changed at " + changes.str() + ": " + run.err;
    if (run.exitCode == 0 || run.exitCode == 124) {
      continue;  // it flew, or its code loops
    }
    if (run.err.find("ERROR: AddressSanitizer") != std::string::npos ||
        run.err.find("runtime error:") != std::string::npos) {
      continue;  // under the sanitizers, which find the corrupt code's wrong access first and report it
    }
    // Warnings may come first; then the one error line (a sanitizer's report may follow it).
    std::istringstream lines(run.err);
    std::string line;
    while (std::getline(lines, line) && line.rfind("corvane-sim: warning: ", 0) == 0) {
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
