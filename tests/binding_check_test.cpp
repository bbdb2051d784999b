#include "sim/app/binding_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/platform/module_file_check.h"
#include "tests/pe_image_builder.h"

namespace {

const std::vector<std::string> kModuleExports = {"ExitModule", "GetModuleVersion", "InitModule",
                                                 "ModuleDate", "ovcExit",          "ovcInit"};

// A module in Microsoft's ABI that binds these host functions at load time (a ".hostfns" list:
// the count, the names, an empty name), and can do without those of optional (a ".hostopt"
// list: each function's C++ name and what the module does instead).
std::string ModuleNeeding(const std::vector<std::string>& needs,
                          const std::vector<std::pair<std::string, std::string>>& optional = {},
                          const std::vector<std::string>& exports = kModuleExports) {
  std::string list(4, '\0');
  Put(list, 0, static_cast<std::uint32_t>(needs.size()), 4);
  for (const std::string& need : needs) {
    list += need + '\0';
  }
  list += '\0';
  PeImageBuilder builder;
  if (!optional.empty()) {
    std::string entries;
    for (const auto& [name, instead] : optional) {
      entries.append(name).append(1, '\0').append(instead).append(1, '\0');
    }
    builder.Section(".hostopt", entries);
  }
  return builder.Section(".text", std::string(16, '\xC3'))
      .HostFunctions(list, static_cast<std::uint32_t>(needs.size()))
      .Exports(exports)
      .Build();
}

std::string ExecutableExporting(const std::vector<std::string>& names) {
  return PeImageBuilder().Section(".text", std::string(16, '\xC3')).Exports(names).Build();
}

// An executable whose export directory claims far more names than its table has. Its code
// section (16 bytes) comes first, so the export table's own section starts right after it.
std::string Overstated(std::string image) {
  constexpr std::uint32_t kExportDirectoryAt = PeImageBuilder::kFirstSectionAt + 16;
  Put(image, kExportDirectoryAt + 24, 0x10000000, 4);
  return image;
}

// The flight's check of a module file's bytes: its problem, or empty where it passes.
std::string FlightProblem(const std::string& file, const std::string& image) {
  const Status checked = CheckModuleBytes(file, image);
  return checked ? "" : checked.error();
}

class BindingCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("corvane_binding_check_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
              "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string File(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path path = folder / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  /// The check's verdict, with its output lines and error text.
  BindingVerdict Check(const std::string& module, const std::string& executable) {
    std::ostringstream out;
    std::ostringstream errors;
    const BindingVerdict verdict = CheckModuleFileBinding(module, executable, out, errors);
    lines.clear();
    std::istringstream text(out.str());
    for (std::string line; std::getline(text, line);) {
      lines.push_back(line);
    }
    errorText = errors.str();
    return verdict;
  }

  std::filesystem::path folder;
  std::vector<std::string> lines;
  std::string errorText;
};

struct NeedCase {
  const char* what;
  std::string need;
  std::vector<std::string> exports;
  std::string expectedStart;  ///< how the need's line starts
  bool loadable;
  std::vector<std::pair<std::string, std::string>> optional = {};
};

TEST_F(BindingCheck, SaysForEachNeedHowItBindsAndThenWhetherTheModuleLoads) {
  const std::vector<NeedCase> cases = {
      {"the very name", "?SetSize@VESSEL@@QBEXN@Z", {"?SetSize@VESSEL@@QBEXN@Z"}, "VESSEL::SetSize: exact", true},
      {"not const in the host",
       "?SetSize@VESSEL@@QBEXN@Z",
       {"?SetSize@VESSEL@@QAEXN@Z"},
       "VESSEL::SetSize: equivalent to ?SetSize@VESSEL@@QAEXN@Z (a member function not const in the host",
       true},
      {"char** for char*&",
       "?oapiReadScenario_nextline@@YA_NPAXAAPAD@Z",
       {"?oapiReadScenario_nextline@@YA_NPAXPAPAD@Z"},
       "oapiReadScenario_nextline: equivalent to ?oapiReadScenario_nextline@@YA_NPAXPAPAD@Z (parameter 2 is char** in "
       "the host, char*& in the module",
       true},
      {"a callback default the host does not export",
       "?clbkPostCreation@VESSEL2@@UAEXXZ",
       {"?SetSize@VESSEL@@QBEXN@Z"},
       "VESSEL2::clbkPostCreation: default, absent: the module's own",
       true},
      {"no export of its name",
       "?SetSize@VESSEL@@QBEXN@Z",
       {"?SetCW@VESSEL@@QBEXNNNN@Z"},
       "VESSEL::SetSize: missing: ",
       false},
      {"an int for a double",
       "?SetSize@VESSEL@@QBEXN@Z",
       {"?SetSize@VESSEL@@QBEXH@Z"},
       "VESSEL::SetSize: missing: ",
       false},
      {"a virtual member in the host",
       "?GetHandle@VESSEL@@QBEPAXXZ",
       {"?GetHandle@VESSEL@@UBEPAXXZ"},
       "VESSEL::GetHandle: missing: ",
       false},
      {"two exports equally close",
       "?oapiSetFocusObject@@YAPAXPAX@Z",
       {"?oapiSetFocusObject@@YAPAXPAUA@@@Z", "?oapiSetFocusObject@@YAPAXPAUB@@@Z"},
       "oapiSetFocusObject: missing: two exports are equally close, ?oapiSetFocusObject@@YAPAXPAUA@@@Z and "
       "?oapiSetFocusObject@@YAPAXPAUB@@@Z",
       false},
  };
  for (const NeedCase& row : cases) {
    SCOPED_TRACE(row.what);
    const std::string module = File("module.dll", ModuleNeeding({row.need}, row.optional));
    const std::string executable = File("host.exe", ExecutableExporting(row.exports));
    EXPECT_EQ(Check(module, executable), row.loadable ? BindingVerdict::Loadable : BindingVerdict::NotLoadable);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].rfind(row.expectedStart, 0), 0U) << lines[0];
    EXPECT_EQ(lines[1], row.loadable ? "loadable" : "not loadable");
    EXPECT_EQ(errorText, "");
  }
}

TEST_F(BindingCheck, AHostWhoseCallbackTableDiffersIsNotLoadableThoughEveryNeedBinds) {
  const std::string module = File("module.dll", ModuleNeeding({"?GetHandle@VESSEL@@QBEPAXXZ"}));
  const std::vector<std::pair<std::string, std::string>> hosts = {
      {"?clbkPostStep@VESSEL2@@UAAXNNN@Z",
       "VESSEL2::clbkPostStep: the interface's callback of slot 7 (?AfterStep@VESSEL2@@UAEXNNN@Z in the module) "
       "differs: another calling convention, __cdecl in the host, __thiscall in the module"},
      {"?HostVersion@VESSEL@@UBEKXZ",
       "VESSEL::HostVersion: virtual in the host and no callback of the interface: the host's callback table "
       "differs from the module's, and every slot after it is off"},
  };
  for (const auto& [extra, line] : hosts) {
    const std::string executable = File("host.exe", ExecutableExporting({"?GetHandle@VESSEL@@QBEPAXXZ", extra}));
    EXPECT_EQ(Check(module, executable), BindingVerdict::NotLoadable) << extra;
    ASSERT_EQ(lines.size(), 3U) << extra;
    EXPECT_EQ(lines[0], "VESSEL::GetHandle: exact");
    EXPECT_EQ(lines[1].rfind(line, 0), 0U) << lines[1];
    EXPECT_EQ(lines[2], "not loadable");
  }
}

TEST_F(BindingCheck, OneMissingNeedAmongManyMakesTheModuleNotLoadable) {
  const std::string module = File(
      "module.dll", ModuleNeeding({"?GetHandle@VESSEL@@QBEPAXXZ", "?SetSize@VESSEL@@QBEXN@Z", "?InitLib@@YAXPAX@Z"}));
  const std::string executable =
      File("host.exe", ExecutableExporting({"?GetHandle@VESSEL@@QAEPAXXZ", "?InitLib@@YAXPAX@Z", "main"}));
  EXPECT_EQ(Check(module, executable), BindingVerdict::NotLoadable);
  ASSERT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines[0].rfind("VESSEL::GetHandle: equivalent to ", 0), 0U) << lines[0];
  EXPECT_EQ(lines[1].rfind("VESSEL::SetSize: missing: ", 0), 0U) << lines[1];
  EXPECT_EQ(lines[2], "InitLib: exact");
  EXPECT_EQ(lines[3], "not loadable");
}

// A verdict whose lines cannot be written is no verdict: a script reading only the status must
// not take "loadable" (0) or "not loadable" (1) from a check whose output went nowhere.
TEST_F(BindingCheck, AVerdictThatCannotBeWrittenIsAnErrorNotAVerdict) {
  const std::string module = File("module.dll", ModuleNeeding({"?InitLib@@YAXPAX@Z"}));
  const std::string executable = File("host.exe", ExecutableExporting({"?InitLib@@YAXPAX@Z", "main"}));
  ASSERT_EQ(Check(module, executable), BindingVerdict::Loadable) << errorText;
  std::ostream nowhere(nullptr);  // every write fails, as on a full disk
  std::ostringstream errors;
  EXPECT_EQ(CheckModuleFileBinding(module, executable, nowhere, errors), BindingVerdict::Unreadable);
  EXPECT_EQ(errors.str(), "corvane-sim: error: standard output could not be written: no verdict given\n");
}

// The host looks up six plain names in a vessel module once it is loaded, and refuses one that
// lacks any ("the module exports no ovcInit"): a file without them binds nothing the host uses,
// whatever its needs.
TEST_F(BindingCheck, AFileWithoutTheVesselModulesExportsIsNotLoadable) {
  const std::string need = "?InitLib@@YAXPAX@Z";
  const std::string host = File("host.exe", ExecutableExporting({need}));
  const std::string every =
      " (a vessel module exports InitModule, ExitModule, GetModuleVersion, ModuleDate, ovcInit "
      "and ovcExit): ";
  struct LackCase {
    const char* what;
    std::string module;
    std::vector<std::string> lines;  ///< after the file's name
  };
  const std::vector<LackCase> cases = {
      {"no ovcInit",
       File("partial.dll",
            ModuleNeeding({need}, {}, {"ExitModule", "GetModuleVersion", "InitModule", "ModuleDate", "ovcExit"})),
       {": the module exports no ovcInit" + every + "the host cannot use it", "InitLib: exact", "not loadable"}},
      {"a system DLL",
       File("msvcrt.dll", PeImageBuilder().Section(".text", "x").Exports({"free", "malloc", "printf"}).Build()),
       {": the module exports no InitModule, ExitModule, GetModuleVersion, ModuleDate, ovcInit, ovcExit" + every +
            "not a vessel module",
        "not loadable"}},
      {"the executable against itself",
       host,
       {": the module exports no InitModule, ExitModule, GetModuleVersion, ModuleDate, ovcInit, ovcExit" + every +
            "not a vessel module",
        "not loadable"}},
  };
  for (const LackCase& row : cases) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Check(row.module, host), BindingVerdict::NotLoadable);
    std::vector<std::string> expected = row.lines;
    expected.front() = row.module + expected.front();
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(errorText, "");
  }
}

TEST_F(BindingCheck, AFileThatCannotBeCheckedGivesOneLineNamingIt) {
  const std::string module = File("module.dll", ModuleNeeding({"?InitLib@@YAXPAX@Z"}));
  const std::string host = ExecutableExporting({"?InitLib@@YAXPAX@Z"});
  struct BadFile {
    const char* what;
    std::string bytes;
    std::string problem;
  };
  const std::vector<BadFile> cases = {
      {"text", "not an executable at all\n", "not a PE image"},
      {"an ELF file",
       std::string("\x7f"
                   "ELF\x01\x01\x01",
                   7) +
           std::string(64, '\0'),
       "an ELF file, for Linux"},
      {"cut short", host.substr(0, host.size() - 100), "not a whole PE image"},
      {"no export table", PeImageBuilder().Section(".text", std::string(16, '\xC3')).Build(), "no export table"},
      {"more exported names than its table holds", Overstated(host), "an export table whose names lie beyond"},
      {"64-bit", PeImageBuilder().Section(".text", "x").Exports({"?InitLib@@YAXPAX@Z"}).Wide().Build(),
       "a 64-bit PE image"},
  };
  for (const BadFile& row : cases) {
    SCOPED_TRACE(row.what);
    const std::string bad = File("bad.exe", row.bytes);
    for (const auto& [moduleFile, executableFile] : {std::pair(module, bad), std::pair(bad, File("host.exe", host))}) {
      EXPECT_EQ(Check(moduleFile, executableFile), BindingVerdict::Unreadable);
      EXPECT_TRUE(lines.empty());
      EXPECT_EQ(errorText.find("corvane-sim: error: " + bad + ": "), 0U) << errorText;
      EXPECT_NE(errorText.find(row.problem), std::string::npos) << errorText;
      EXPECT_EQ(errorText.find('\n'), errorText.size() - 1) << errorText;
    }
  }
  EXPECT_EQ(Check(module, (folder / "absent.exe").string()), BindingVerdict::Unreadable);
  EXPECT_NE(errorText.find("absent.exe: cannot read it"), std::string::npos) << errorText;
}

// A section table, and data directories, that Windows' loader refuses though every byte is in
// the file: the check the flight makes of a module file (sim/platform/module_file_check.h)
// refuses them, and so does --check-binding, as the module or as the executable, in one line.
TEST_F(BindingCheck, ASectionTableWindowsLoaderRefusesIsOneLineNamingTheFileAndTheFault) {
  const std::string host = ExecutableExporting({"?InitLib@@YAXPAX@Z"});
  const std::string module = ModuleNeeding({"?InitLib@@YAXPAX@Z"});
  // The fields of the builder's headers: the optional header at 0x98, its section table after it.
  constexpr std::size_t kOptional = 0x98;
  constexpr std::size_t kImportDirectory = kOptional + 96 + 8;
  const auto section = [](std::size_t index, std::size_t field) { return kOptional + 224 + 40 * index + field; };
  constexpr std::size_t kAddress = 12;
  constexpr std::size_t kRawSize = 16;
  constexpr std::size_t kRawAt = 20;
  constexpr std::size_t kCharacteristics = 36;
  constexpr std::uint32_t kCode = 0x60000020;  // code, executable, readable
  struct Patch {
    std::size_t at;
    std::uint32_t value;
  };
  struct LayoutCase {
    const char* what;
    std::vector<Patch> patches;  ///< to the module's image
    std::string fault;           ///< what the line says after the file's name
  };
  const std::string refused = ", which Windows' loader refuses";
  const std::vector<LayoutCase> cases = {
      {"a section at address 0",
       {{section(0, kAddress), 0}},
       "section .text at address 0x0, within the headers (which end at 0x1000)"},
      {"a section at 0xFFFFFFFF",
       {{section(3, kAddress), 0xFFFFFFFF}},
       "section .edata at address 0xFFFFFFFF, not a multiple of the section alignment (0x1000)"},
      {"a section beyond the image's size",
       {{section(3, kAddress), 0xFFFFF000}},
       "section .edata at address 0xFFFFF000 (4096 bytes), beyond the image's size (0x5000)"},
      {"sections out of order",
       {{section(1, kAddress), 0x1000}},
       "section .hostfns at address 0x1000, before the end of section .text (0x2000): sections out of order or "
       "overlapping"},
      {"a section alignment of 0", {{kOptional + 32, 0}}, "a section alignment of 0x0, not a power of two"},
      {"code of raw size 0",
       {{section(0, kCharacteristics), kCode}, {section(0, kRawSize), 0}},
       "section .text, which holds code, with no bytes in the file (a raw size of 0)"},
      {"code at raw pointer 0",
       {{section(0, kCharacteristics), kCode}, {section(0, kRawAt), 0}},
       "section .text, which holds code, with its bytes at the start of the file (a raw pointer of 0)"},
      {"the entry point in a section of raw size 0",
       {{kOptional + 16, 0x1000}, {section(0, kRawSize), 0}},
       "section .text, which holds code, with no bytes in the file (a raw size of 0)"},
      {"an import directory at address 0 of a size",
       {{kImportDirectory, 0}, {kImportDirectory + 4, 40}},
       "the import directory at address 0x0 (40 bytes), in the headers"},
      {"an import directory beyond the image",
       {{kImportDirectory, 0x7FFFF000}, {kImportDirectory + 4, 40}},
       "the import directory at address 0x7FFFF000 (40 bytes), beyond the image's size (0x5000)"},
      {"a file alignment above the section alignment",
       {{kOptional + 36, 0x2000}},
       "a file alignment of 0x2000 against a section alignment of 0x1000 (it must be a power of two no larger)"},
      {"an entry point beyond every section",
       {{kOptional + 16, 0x4F000}},
       "its entry point (0x4F000) lies in no section"},
      {"an entry point in a section of no code",
       {{kOptional + 16, 0x1000}, {section(0, kCharacteristics), 0x40000040}},
       "its entry point (0x1000) lies in section .text, which holds no code"},
      {"a 32-bit header for a 64-bit machine",
       {{kOptional - 20, 0x8664}},
       "a 32-bit header (PE32) for a 64-bit machine (0x8664)"},
  };
  for (const LayoutCase& row : cases) {
    SCOPED_TRACE(row.what);
    std::string image = module;
    for (const Patch& patch : row.patches) {
      Put(image, patch.at, patch.value, 4);
    }
    const std::string bad = File("bad.dll", image);
    std::string line = bad;
    line.append(": ").append(row.fault).append(refused);
    EXPECT_EQ(FlightProblem(bad, image), line);
    const std::string good = File("module.dll", module);
    for (const auto& [moduleFile, executableFile] : {std::pair(bad, File("host.exe", host)), std::pair(good, bad)}) {
      EXPECT_EQ(Check(moduleFile, executableFile), BindingVerdict::Unreadable);
      EXPECT_TRUE(lines.empty());
      EXPECT_EQ(errorText, "corvane-sim: error: " + line + "\n");
    }
  }
  // The same file unchanged loads.
  EXPECT_EQ(FlightProblem("module.dll", module), "");
  EXPECT_EQ(Check(File("module.dll", module), File("host.exe", host)), BindingVerdict::Loadable) << errorText;
}

// An optional host function whose export the check cannot follow (forwarded to a system DLL,
// which Linux has not) is not taken as absent: Windows' loader may well bind it.
TEST_F(BindingCheck, AnOptionalNeedForwardedWhereTheCheckCannotSeeIsNotAbsent) {
  const std::string need = "?oapiGetGlobalVel@@YAXPAXAAUVECTOR3@@@Z";
  const std::string module =
      File("module.dll", ModuleNeeding({need}, {{"oapiGetGlobalVel", "the pulse keeps the emitter's reference"}}));
  const std::string executable =
      File("host.exe", PeImageBuilder().Section(".text", "x").Exports({need}, {"KERNEL32.GetTickCount"}).Build());
  EXPECT_EQ(Check(module, executable), BindingVerdict::NotLoadable) << errorText;
  ASSERT_EQ(lines.size(), 2U) << errorText;
  EXPECT_EQ(lines[0].rfind("oapiGetGlobalVel: missing: what Windows' loader binds for it cannot be known here "
                           "(forwarded to KERNEL32.GetTickCount, and kernel32.dll is not beside the executable",
                           0),
            0U)
      << lines[0];
  EXPECT_EQ(lines[1], "not loadable");
}

// A module whose header does not mark it a DLL, or is for another machine than 32-bit x86, is
// no module the simulator can load: one line naming the file and why, as for the flight.
TEST_F(BindingCheck, AModuleThatIsNoDllOrForAnotherMachineIsOneLine) {
  const std::string host = File("host.exe", ExecutableExporting({"?InitLib@@YAXPAX@Z"}));
  constexpr std::size_t kCoff = 0x84;  // the builder's COFF header, after "PE\0\0" at 0x80
  struct HeaderCase {
    const char* what;
    std::size_t at;
    std::uint32_t value;
    std::string fault;
    bool inTheFlight;  ///< the flight's file check says the same
  };
  const std::vector<HeaderCase> cases = {
      {"no DLL", kCoff + 18, 0x0102,
       "its header does not mark it a DLL (IMAGE_FILE_DLL), so Windows' loader does not load it as a module", true},
      {"for ARM", kCoff, 0x1C4, "a PE image for machine type 0x1C4, not 32-bit x86, which the simulator is", false},
  };
  for (const HeaderCase& row : cases) {
    SCOPED_TRACE(row.what);
    std::string image = ModuleNeeding({"?InitLib@@YAXPAX@Z"});
    Put(image, row.at, row.value, 2);
    const std::string bad = File("bad.dll", image);
    EXPECT_EQ(Check(bad, host), BindingVerdict::Unreadable);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(errorText, "corvane-sim: error: " + bad + ": " + row.fault + "\n");
    if (row.inTheFlight) {
      EXPECT_EQ(FlightProblem(bad, image), bad + ": " + row.fault);
    }
  }
}

struct LoaderCase {
  const char* what;
  std::vector<std::string> exports;
  std::vector<std::string> forwarders;
  std::string expectedLine;  ///< the need's line, or how it starts
  bool loadable;
};

// Where Windows' loader resolves the export the binding chose, the check follows it: the names'
// order its search relies on, and forwarders to other DLLs, found beside the executable.
TEST_F(BindingCheck, ResolvesEachBoundExportAsWindowsLoaderDoes) {
  const std::string need = "?InitLib@@YAXPAX@Z";
  // Functions 1 to 3: another function, the same one of another declaration, the one needed.
  File("core.dll", PeImageBuilder().Section(".text", "x").Exports({"?A@@YAXXZ", "?InitLib@@YAXH@Z", need}).Build());
  // Two functions, the second without a name: the table names the first alone. Its export
  // directory begins its section, the second, right after the first's one byte.
  std::string nameless = PeImageBuilder().Section(".text", "x").Exports({need, "?B@@YAXXZ"}).Build();
  Put(nameless, PeImageBuilder::kFirstSectionAt + 1 + 24, 1, 4);
  File("nameless.dll", nameless);
  File("relay.dll", PeImageBuilder().Section(".text", "x").Exports({need}, {"core.?A@@YAXXZ"}).Build());
  const std::vector<LoaderCase> cases = {
      {"in order", {"?A@@YAXXZ", need, "?Z@@YAXXZ"}, {}, "InitLib: exact", true},
      {"out of order, where the loader's search misses it",
       {need, "?A@@YAXXZ", "?B@@YAXXZ"},
       {},
       "InitLib: missing: Windows' loader cannot resolve its export (the export names are not in order, and Windows' "
       "loader's search for ?InitLib@@YAXPAX@Z misses it)",
       false},
      {"out of order, where the search still finds it", {"?Z@@YAXXZ", need, "?A@@YAXXZ"}, {}, "InitLib: exact", true},
      {"forwarded to a DLL that is not there",
       {need},
       {"MISSING.InitLib"},
       "InitLib: missing: Windows' loader cannot resolve its export (forwarded to MISSING.InitLib, and missing.dll is "
       "not beside the executable",
       false},
      {"forwarded by name to a DLL beside the executable", {need}, {"CORE." + need}, "InitLib: exact", true},
      {"forwarded by number", {need}, {"core.#3"}, "InitLib: exact", true},
      {"forwarded to another function",
       {need},
       {"core.?A@@YAXXZ"},
       "InitLib: missing: its export is forwarded to core.?A@@YAXXZ, another function, which Windows' loader binds "
       "instead",
       false},
      {"forwarded through another DLL to another function",
       {need},
       {"relay." + need},
       "InitLib: missing: its export is forwarded to core.?A@@YAXXZ, another function, which Windows' loader binds "
       "instead",
       false},
      {"forwarded to the same function of another declaration",
       {need},
       {"core.?InitLib@@YAXH@Z"},
       "InitLib: missing: its export is forwarded to core.?InitLib@@YAXH@Z, which Windows' loader binds instead: ",
       false},
      {"forwarded by number to another function",
       {need},
       {"core.#1"},
       "InitLib: missing: its export is forwarded to core.#1, another function, which Windows' loader binds instead",
       false},
      {"forwarded by number to a function without a name",
       {need},
       {"nameless.#2"},
       "InitLib: missing: its export is forwarded to nameless.#2, forwarded by number to an export whose declaration "
       "no name shows",
       false},
      {"forwarded by number to a function with a name", {need}, {"nameless.#1"}, "InitLib: exact", true},
      {"forwarded to a name that DLL lacks",
       {need},
       {"core.Nothing"},
       "InitLib: missing: Windows' loader cannot resolve its export (forwarded to core.Nothing, where no export "
       "named Nothing)",
       false},
      {"forwarded by a path",
       {need},
       {"/tmp/core.InitLib"},
       "InitLib: missing: Windows' loader cannot resolve its export (forwarded to /tmp/core.InitLib, which names a DLL "
       "by a path, not a plain name)",
       false},
      {"forwarded to a number that DLL lacks",
       {need},
       {"core.#9"},
       "InitLib: missing: Windows' loader cannot resolve its export (forwarded to core.#9, and core.dll exports no "
       "function of that number)",
       false},
  };
  const std::string module = File("module.dll", ModuleNeeding({need}));
  for (const LoaderCase& row : cases) {
    SCOPED_TRACE(row.what);
    const std::string executable =
        File("host.exe", PeImageBuilder().Section(".text", "x").Exports(row.exports, row.forwarders).Build());
    EXPECT_EQ(Check(module, executable), row.loadable ? BindingVerdict::Loadable : BindingVerdict::NotLoadable);
    ASSERT_EQ(lines.size(), 2U) << errorText;
    EXPECT_EQ(lines[0].rfind(row.expectedLine, 0), 0U) << lines[0];
    EXPECT_EQ(lines[1], row.loadable ? "loadable" : "not loadable");
  }
}

// The loader binds the function a forwarder leads to, whose name the binding's rules then judge:
// the export the module finds by its own name may be one spelling, the function another.
TEST_F(BindingCheck, AForwardedExportIsJudgedByTheNameItLeadsTo) {
  const std::string need = "?SetSize@VESSEL@@QBEXN@Z";
  File("core.dll", PeImageBuilder().Section(".text", "x").Exports({"?SetSize@VESSEL@@QAEXN@Z", need}).Build());
  const std::string module = File("module.dll", ModuleNeeding({need}));
  const std::vector<std::pair<std::string, std::string>> forwards = {
      {"core.?SetSize@VESSEL@@QAEXN@Z",
       "VESSEL::SetSize: equivalent to ?SetSize@VESSEL@@QAEXN@Z (a member function not const in the host, const in "
       "the module), through ?SetSize@VESSEL@@QBEXN@Z, forwarded to core.?SetSize@VESSEL@@QAEXN@Z"},
      {"core." + need, "VESSEL::SetSize: exact"},
  };
  for (const auto& [forwarder, line] : forwards) {
    SCOPED_TRACE(forwarder);
    const std::string executable =
        File("host.exe", PeImageBuilder().Section(".text", "x").Exports({need}, {forwarder}).Build());
    EXPECT_EQ(Check(module, executable), BindingVerdict::Loadable) << errorText;
    EXPECT_EQ(lines, (std::vector<std::string>{line, "loadable"}));
  }
  // An equivalent spelling in the executable, forwarded to the need's own name.
  const std::string executable =
      File("host.exe",
           PeImageBuilder().Section(".text", "x").Exports({"?SetSize@VESSEL@@QAEXN@Z"}, {"core." + need}).Build());
  EXPECT_EQ(Check(module, executable), BindingVerdict::Loadable) << errorText;
  EXPECT_EQ(lines, (std::vector<std::string>{"VESSEL::SetSize: exact, through ?SetSize@VESSEL@@QAEXN@Z, forwarded to "
                                             "core.?SetSize@VESSEL@@QBEXN@Z",
                                             "loadable"}));
}

// A module bound by Windows' loader itself names each import with a hint, the index where the
// linker found its name, which the loader tries before its search: in a table out of order the
// hint finds what the search misses, where GetProcAddress, which has none, does not.
TEST_F(BindingCheck, TheLoaderTriesAnImportsHintBeforeItsSearch) {
  const std::string executable =
      File("host.exe", ExecutableExporting({"?y@@YAXXZ", "?a@@YAXXZ", "?b@@YAXXZ", "?c@@YAXXZ", "?z@@YAXXZ"}));
  const std::string byImport =
      File("imports.dll", PeImageBuilder().Imports({{"host.exe", {"?y@@YAXXZ"}}}).Exports(kModuleExports).Build());
  EXPECT_EQ(Check(byImport, executable), BindingVerdict::Loadable) << errorText;
  EXPECT_EQ(lines, (std::vector<std::string>{"y: exact", "loadable"}));
  const std::string atLoad = File("module.dll", ModuleNeeding({"?y@@YAXXZ"}));
  EXPECT_EQ(Check(atLoad, executable), BindingVerdict::NotLoadable);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_NE(lines[0].find("the export names are not in order"), std::string::npos) << lines[0];
}

TEST_F(BindingCheck, ChecksAHostWhoseFunctionsComeFromADllBesideIt) {
  const std::string need = "?InitLib@@YAXPAX@Z";
  const std::string module = File("module.dll", ModuleNeeding({need, "?SetSize@VESSEL@@QBEXN@Z"}));
  File("world.dll", PeImageBuilder().Section(".text", "x").Exports({need}).Build());
  const std::string executable = File(
      "host.exe",
      PeImageBuilder().Section(".text", "x").Imports({{"KERNEL32.dll", {"HeapAlloc"}}, {"world.dll", {need}}}).Build());
  EXPECT_EQ(Check(module, executable), BindingVerdict::NotLoadable);
  ASSERT_EQ(lines.size(), 4U) << errorText;
  EXPECT_EQ(lines[0], "host functions from world.dll, beside the executable");
  EXPECT_EQ(lines[1], "InitLib: exact");
  EXPECT_EQ(lines[2].rfind("VESSEL::SetSize: missing: ", 0), 0U) << lines[2];
  EXPECT_EQ(lines[3], "not loadable");

  // Without that DLL, an executable that exports nothing cannot be checked.
  std::filesystem::remove(folder / "world.dll");
  EXPECT_EQ(Check(module, executable), BindingVerdict::Unreadable);
  EXPECT_EQ(errorText, "corvane-sim: error: " + executable + ": no export table\n");
}

// The module's start-up refuses a list that is not the one it was built with, whose count it
// keeps in ".hostcnt"; the check reads the same two sections and refuses as it does.
TEST_F(BindingCheck, AModuleWhoseListIsNotTheOneItWasBuiltWithIsRefused) {
  std::string oneName(4, '\0');
  Put(oneName, 0, 1, 4);
  oneName += std::string("?InitLib@@YAXPAX@Z\0\0", 20);
  std::string builtTwo(4, '\0');
  Put(builtTwo, 0, 2, 4);
  const auto module = [](PeImageBuilder builder) {
    return builder.Section(".text", "x").Exports(kModuleExports).Build();
  };
  struct ListCase {
    const char* what;
    std::string image;
    std::string problem;
  };
  const std::vector<ListCase> cases = {
      {"one name fewer, its count to match", module(PeImageBuilder().HostFunctions(oneName, 2)),
       "a .hostfns section with another count than the module was built with (its .hostcnt)"},
      {"the list's section renamed",
       module(PeImageBuilder().Section(".hostfnX", oneName).Section(".hostcnt", builtTwo)),
       "no .hostfns list, though the module was built to bind host functions"},
      {"no count of the build", module(PeImageBuilder().Section(".hostfns", oneName)),
       "no .hostcnt count of the host functions the module was built with"},
  };
  const std::string executable = File("host.exe", ExecutableExporting({"?InitLib@@YAXPAX@Z"}));
  for (const ListCase& row : cases) {
    SCOPED_TRACE(row.what);
    const std::string path = File("module.dll", row.image);
    EXPECT_EQ(Check(path, executable), BindingVerdict::Unreadable);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(errorText.rfind("corvane-sim: error: " + path + ": ", 0), 0U) << errorText;
    EXPECT_NE(errorText.find(row.problem), std::string::npos) << errorText;
    EXPECT_EQ(errorText.find('\n'), errorText.size() - 1) << errorText;
  }
}

// An export table of 65,536 names that all point at one text of 512 KB.
std::string ExecutableOfOneSharedName(const std::string& text, std::uint32_t count) {
  constexpr std::uint32_t kRva = PeImageBuilder::RvaOf(0);
  std::string data = PeImageBuilder::ExportData({}, kRva);
  const auto namesAt = static_cast<std::uint32_t>(data.size());
  const std::uint32_t ordinalsAt = namesAt + 4 * count;
  const std::uint32_t textAt = ordinalsAt + 2 * count;
  data.resize(textAt, '\0');
  data += text + '\0';
  Put(data, 20, 1, 4);
  Put(data, 24, count, 4);
  Put(data, 28, kRva + textAt - 4, 4);  // one function, whose address is the 4 bytes before the text
  Put(data, 32, kRva + namesAt, 4);
  Put(data, 36, kRva + ordinalsAt, 4);
  Put(data, textAt - 4, PeImageBuilder::kFunctionRva, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    Put(data, namesAt + 4 * i, kRva + textAt, 4);
  }
  return PeImageBuilder().Section(".edata", data).ExportDirectory(kRva, 40).Build();
}

// 4,095 DLLs imported from, each of 65,535 functions: every descriptor points at the same table,
// every entry of which at the same name. The import section comes last, as it is larger than the
// room between two sections' addresses.
std::string ModuleOfSharedImports(std::uint32_t dlls, std::uint32_t functions) {
  constexpr std::uint32_t kRva = PeImageBuilder::RvaOf(2);
  const std::uint32_t tableAt = (dlls + 1) * 20;
  const std::uint32_t nameAt = tableAt + (functions + 1) * 4;
  std::string data(nameAt, '\0');
  data += std::string("\0\0HeapAlloc\0KERNEL32.dll\0", 25);
  for (std::uint32_t d = 0; d < dlls; ++d) {
    Put(data, std::size_t{20} * d, kRva + tableAt, 4);
    Put(data, std::size_t{20} * d + 12, kRva + nameAt + 12, 4);
    Put(data, std::size_t{20} * d + 16, kRva + tableAt, 4);
  }
  for (std::uint32_t f = 0; f < functions; ++f) {
    Put(data, tableAt + 4 * f, kRva + nameAt, 4);
  }
  return PeImageBuilder()
      .Section(".text", "x")
      .Exports(kModuleExports)
      .Section(".idata", data)
      .ImportDirectory(kRva)
      .Build();
}

// Files built to exhaust a reader that copies or rescans: each gets its verdict or one line
// naming it (the test's time limit only catches a hang).
TEST_F(BindingCheck, FilesOfHugeTablesGetTheirVerdictOrOneLine) {
  const std::string sharedText = "?SetSize@VESSEL@@" + std::string(std::size_t{512} * 1024, 'A');
  const std::string huge = File("huge.exe", ExecutableOfOneSharedName(sharedText, 65536));
  const std::string module = File("module.dll", ModuleNeeding({"?SetSize@VESSEL@@QBEXN@Z", "?InitLib@@YAXPAX@Z"}));
  EXPECT_EQ(Check(module, huge), BindingVerdict::NotLoadable) << errorText;
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0].rfind("VESSEL::SetSize: missing: ", 0), 0U) << lines[0];
  EXPECT_EQ(lines[1].rfind("InitLib: missing: ", 0), 0U) << lines[1];
  EXPECT_EQ(lines[2], "not loadable");

  struct HugeCase {
    const char* what;
    std::string module;
    std::string executable;
    std::string faulty;  ///< the file the line names
    std::string problem;
  };
  const std::string overloads = File("overloads.exe", ExecutableOfOneSharedName("?f@@YAXN@Z", 65536));
  const std::vector<HugeCase> cases = {
      {"4,095 DLLs of 65,535 imports each", File("imports.dll", ModuleOfSharedImports(4095, 65535)), huge,
       "imports.dll", "more than 65536 imported functions in all"},
      {"needs each with 65,536 candidates", File("needs.dll", ModuleNeeding(std::vector<std::string>(5, "?f@@YAXH@Z"))),
       overloads, "overloads.exe",
       "more exports to compare with the module's needs than the 262144 the check takes in all"},
  };
  for (const HugeCase& row : cases) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Check(row.module, row.executable), BindingVerdict::Unreadable);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(errorText.rfind("corvane-sim: error: " + (folder / row.faulty).string() + ": ", 0), 0U) << errorText;
    EXPECT_NE(errorText.find(row.problem), std::string::npos) << errorText;
    EXPECT_EQ(errorText.find('\n'), errorText.size() - 1) << errorText;
  }
}

// A file larger than the host reads is refused before it is read: a sparse file of 3 GB.
TEST_F(BindingCheck, AFileLargerThanTheLimitIsRefusedUnread) {
  const std::string large = File("large.exe", ExecutableExporting({"?InitLib@@YAXPAX@Z"}));
  std::filesystem::resize_file(large, std::uintmax_t{3} << 30);
  const std::string module = File("module.dll", ModuleNeeding({"?InitLib@@YAXPAX@Z"}));
  for (const auto& [moduleFile, executableFile] : {std::pair(module, large), std::pair(large, module)}) {
    EXPECT_EQ(Check(moduleFile, executableFile), BindingVerdict::Unreadable);
    EXPECT_EQ(errorText,
              "corvane-sim: error: " + large + ": cannot read it: 3221225472 bytes, over the limit of 256 MiB\n");
  }
}

}  // namespace
