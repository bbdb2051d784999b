#include "sim/app/binding_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pe_image_builder.h"

namespace {

const std::vector<std::string> kModuleExports = {"ExitModule", "GetModuleVersion", "InitModule",
                                                 "ModuleDate", "ovcExit",          "ovcInit"};

// A module in Microsoft's ABI that binds these host functions at load time (a ".hostfns" list:
// the count, the names, an empty name), and can do without those of optional (a ".hostopt"
// list: each function's C++ name and what the module does instead).
std::string ModuleNeeding(const std::vector<std::string>& needs,
                          const std::vector<std::pair<std::string, std::string>>& optional = {}) {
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
  return builder.Section(".text", std::string(16, '\xC3')).Section(".hostfns", list).Exports(kModuleExports).Build();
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

class BindingCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("corvane_binding_check_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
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

}  // namespace
