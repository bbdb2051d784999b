/*
 * Builds module files in memory and checks how they are read and judged. ReadModuleBinding turns a
 * file's bytes into a ModuleBinding or an error that names the problem; CheckBinding sets the
 * binding's host functions against a list of exports and gives verdicts, from which Loadable
 * decides. The first two tests cover the reading, of good files and of damaged ones, where the
 * damage is a false count, a cut or an overwritten field. The third fills in its ModuleBinding by
 * hand, so its verdicts depend on no file.
 */
#include "sim/platform/module_binding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "binding/hosted.h"
#include "tests/pe_image_builder.h"

namespace {

// The bytes of a ".hostfns" list: the count, each name ended by a NUL, then the empty name.
std::string NeedList(const std::vector<std::string>& names, std::uint32_t count) {
  // The count is a parameter of its own so that a test can make it disagree with the names: one
  // name with a count of 3 promises two more than the list holds. With no names, the count and the
  // empty name remain, 4 + 1 = 5 bytes.
  std::string bytes(4, '\0');
  Put(bytes, 0, count, 4);
  for (const std::string& name : names) {
    bytes += name + '\0';
  }
  return bytes + '\0';
}
std::string NeedList(const std::vector<std::string>& names) {
  return NeedList(names, static_cast<std::uint32_t>(names.size()));
}

// The bytes of a ".hostopt" list as the linker lays it out: a marker, entries, padding.
std::string OptionalList(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string bytes(1, '\0');
  for (const auto& [name, instead] : entries) {
    // Of the four zeros, the first ends the second text and the other three are padding. A reader
    // therefore has to pass over zeros between entries and after the last one, and not take them
    // for an entry of empty texts.
    bytes.append(name).append(1, '\0').append(instead).append(4, '\0');
  }
  return bytes;
}

const std::string kKernel32 = "KERNEL32.dll";

TEST(ModuleBinding, ReadsTheAbiAndTheHostFunctionsFromTheFile) {
  struct Case {
    const char* what;
    std::string image;
    ModuleAbi abi;
    bool bindsAtLoad;
    std::string importedFrom;
    std::vector<std::string> hostFunctions;
    std::vector<std::string> optional;
  };
  const std::vector<std::string> needs = {"?InitLib@@YAXPAUHINSTANCE__@@@Z", "??0VESSEL2@@QAE@PAXH@Z",
                                          "?oapiGetGlobalVel@@YAXPAXPAUVECTOR3@@@Z"};
  // A .hostfns list means binding at load time, even when it is empty, and leaves importedFrom
  // empty. Without one, the host functions are the names imported from an executable, whose name
  // is kept as the file spells it. Imports from KERNEL32.dll are never counted among them. The ELF
  // case expects no names at all.
  const Case cases[] = {
      {"an ELF file: its loader binds it",
       "\x7f"
       "ELF rest of the file",
       ModuleAbi::Gcc,
       false,
       "",
       {},
       {}},
      {"a list of decorated names with the system DLLs it imports: bound at load time",
       PeImageBuilder().HostFunctions(NeedList(needs), 3).Imports({{kKernel32, {"HeapAlloc", "HeapFree"}}}).Build(),
       ModuleAbi::Microsoft,
       true,
       "",
       needs,
       {}},
      {"and the optional ones",
       PeImageBuilder()
           .HostFunctions(NeedList(needs), 3)
           .Section(".hostopt", OptionalList({{"oapiGetGlobalVel", "keeps the frame"}, {"VESSEL::X", "nothing"}}))
           .Build(),
       ModuleAbi::Microsoft,
       true,
       "",
       needs,
       {"oapiGetGlobalVel: keeps the frame", "VESSEL::X: nothing"}},
      {"an empty list",
       PeImageBuilder().HostFunctions(NeedList({}), 0).Build(),
       ModuleAbi::Microsoft,
       true,
       "",
       {},
       {}},
      {"a list padded with zeros",
       PeImageBuilder().HostFunctions(NeedList(needs) + std::string(7, '\0'), 3).Build(),
       ModuleAbi::Microsoft,
       true,
       "",
       needs,
       {}},
      {"GCC's names imported from an executable",
       PeImageBuilder()
           .Imports({{kKernel32, {"HeapAlloc"}}, {"corvane-sim.exe", {"_Z7InitLibPv", "_Z8Date2IntPKc"}}})
           .Build(),
       ModuleAbi::Gcc,
       false,
       "corvane-sim.exe",
       {"_Z7InitLibPv", "_Z8Date2IntPKc"},
       {}},
      {"Microsoft's names imported from an executable",
       PeImageBuilder().Imports({{"SIMULATOR.EXE", {"?InitLib@@YAXPAUHINSTANCE__@@@Z"}}}).Build(),
       ModuleAbi::Microsoft,
       false,
       "SIMULATOR.EXE",
       {"?InitLib@@YAXPAUHINSTANCE__@@@Z"},
       {}},
      {"system DLLs alone: no host function",
       PeImageBuilder().Imports({{kKernel32, {"HeapAlloc"}}}).Build(),
       ModuleAbi::Microsoft,
       false,
       "",
       {},
       {}},
  };
  for (const Case& c : cases) {
    const Result<ModuleBinding> read = ReadModuleBinding(c.image);
    // The streamed message is evaluated only when the assertion fails, so error() is not called on
    // a result that holds a value. The assertion also has to end the test here, since the next
    // line dereferences the result.
    ASSERT_TRUE(read.has_value()) << c.what << ": " << read.error();
    const ModuleBinding& binding = *read;
    EXPECT_EQ(binding.abi, c.abi) << c.what;
    EXPECT_EQ(binding.bindsAtLoad, c.bindsAtLoad) << c.what;
    EXPECT_EQ(binding.importedFrom, c.importedFrom) << c.what;
    EXPECT_EQ(binding.hostFunctions, c.hostFunctions) << c.what;
    // Each entry is joined to one text, so that a single comparison covers the names, what happens
    // instead, and their order.
    std::vector<std::string> optional;
    for (const OptionalHostFunction& function : binding.optionalFunctions) {
      optional.push_back(function.name + ": " + function.instead);
    }
    EXPECT_EQ(optional, c.optional) << c.what;
  }
}

TEST(ModuleBinding, ChecksTheListsAndTheImportTableWhole) {
  const std::vector<std::string> needs = {"?A@@YAXXZ", "?B@@YAXXZ", "?C@@YAXXZ"};
  // This list is whole, so a case that pairs it with a damaged import table can fail only for the
  // import table. It also shows that having a list does not excuse a bad table.
  const std::string hostfns = NeedList(needs);
  // The import section is the second one; offsets below are into its data.
  const std::uint32_t importRva = PeImageBuilder::RvaOf(1);
  // The data holds addresses relative to the image, so it must be built for the place it will be
  // mapped at. With one DLL and two imports, its descriptor is at 0, the zero descriptor at 20,
  // the lookup table at 40 (two 4-byte entries and a zero, 12 bytes) and the address table at 52.
  const std::string imports = PeImageBuilder::ImportData({{kKernel32, {"HeapAlloc", "HeapFree"}}}, importRva);
  // The order of the two sections matters: .idata must come second, because importRva was worked
  // out for section 1. Swapped, the import directory would point into the .hostfns list.
  auto withImports = [&](const std::string& data) {
    return PeImageBuilder().Section(".hostfns", hostfns).Section(".idata", data).ImportDirectory(importRva).Build();
  };
  std::string noEnd = imports;  // the zero descriptor overwritten: the descriptors run on
  Put(noEnd, 20, 0x1234, 4);
  std::string dllOutside = imports;
  // In a 20-byte import descriptor, the lookup table's address is at offset 0, the DLL name's at
  // 12 and the address table's at 16. This copy and the next two each send one of them outside and
  // leave the others intact, so each error has one cause.
  Put(dllOutside, 12, 0x7FFFFFF0U, 4);
  std::string lookupOutside = imports;
  Put(lookupOutside, 0, 0x00500000U, 4);
  std::string addressesOutside = imports;
  Put(addressesOutside, 16, importRva + static_cast<std::uint32_t>(imports.size()) + 0x100, 4);
  std::string nameOutside = imports;
  Put(nameOutside, 40, 0x00600000U, 4);  // the first lookup entry's hint and name
  std::string shorterAddresses = imports;
  // Offset 40 + 12 + 4 = 56. The zero there ends the address table after one entry while the
  // lookup table still has two, which gives the counts 2 and 1 in the expected message.
  Put(shorterAddresses, 40 + 12 + 4, 0, 4);  // the address table's second entry: one entry, not two
  std::string byOrdinal = PeImageBuilder::ImportData({{"corvane-sim.exe", {"_Z7InitLibPv"}}}, importRva);
  // The top bit of a 32-bit lookup entry marks an import by ordinal, here number 1. The entry then
  // no longer leads to a name, and a host function can be matched only by its name.
  Put(byOrdinal, 40, 0x80000001U, 4);

  std::string tooManySections = PeImageBuilder().HostFunctions(hostfns, 3).Build();
  Put(tooManySections, 0x80 + 4 + 2, 97, 2);  // the COFF header's count of sections
  const std::string longName(binding::kMaxNameLength + 1, 'A');
  // 2 + 62 = 64 bytes, just enough for the four bytes at 0x3C to be whole. The reader therefore
  // gets an offset to follow, unlike with the bare "MZ", and has to check it against the file's
  // size.
  std::string headerBeyondTheEnd = "MZ" + std::string(62, '\0');
  Put(headerBeyondTheEnd, 0x3C, 0x2E2E2E2E, 4);  // where the PE header would be: far past the end

  struct Case {
    const char* what;
    std::string image;
    const char* problem;
  };
  // Texts with zeros inside need their length given, or they would stop at the first zero. The cut
  // optional entry has 24 bytes: a marker, 16 for the name, its zero and 6 for "no end", which
  // leaves out the literal's own closing zero.
  const Case cases[] = {
      {"no PE header", "MZ", "no PE header"},
      {"a PE header beyond the end of the file", headerBeyondTheEnd, "no PE header"},
      {"a list cut short after its first name",
       PeImageBuilder().HostFunctions(NeedList({"?A@@YAXXZ"}, 3) + std::string(8, '\0'), 3).Build(),
       "a .hostfns section with a list cut short before its count (at name 2)"},
      {"a list longer than its count", PeImageBuilder().HostFunctions(NeedList(needs, 2), 2).Build(),
       "a .hostfns section with more names than its count"},
      {"a name without its end", PeImageBuilder().HostFunctions(NeedList({}, 1).substr(0, 4) + "?A@@YAXXZ", 1).Build(),
       "a .hostfns section with a name that runs to the end of its section (at name 1)"},
      {"a count beyond the section", PeImageBuilder().HostFunctions(NeedList(needs, 1000), 1000).Build(),
       "a .hostfns section with a count larger than its section could hold"},
      {"no count", PeImageBuilder().HostFunctions(std::string(2, '\0'), 0).Build(),
       "a .hostfns section with a list without its count"},
      {"bytes after the end", PeImageBuilder().HostFunctions(NeedList(needs) + "x", 3).Build(),
       "a .hostfns section with bytes after the end of its list"},
      {"an optional entry cut short",
       PeImageBuilder()
           .HostFunctions(hostfns, 3)
           .Section(".hostopt", std::string("\0oapiGetGlobalVel\0no end", 24))
           .Build(),
       "a .hostopt section with an entry that is not whole"},
      {"an import table outside every section, with a .hostfns list",
       PeImageBuilder().HostFunctions(hostfns, 3).ImportDirectory(0x00700000U).Build(),
       "an import table outside its sections"},
      {"descriptors without their end", withImports(noEnd), "an import table"},
      {"a DLL name outside the file", withImports(dllOutside), "naming a DLL outside the file"},
      {"a lookup table outside the file", withImports(lookupOutside), "outside the file or its sections"},
      {"an address table outside the section", withImports(addressesOutside), "outside the file or its sections"},
      {"an import named outside the file", withImports(nameOutside),
       "an import from KERNEL32.dll named outside the file"},
      {"tables of two counts", withImports(shorterAddresses),
       "imports from KERNEL32.dll with a lookup table of 2 entries and an address table of 1"},
      {"an import table cut by the end of the file",
       withImports(imports).substr(0, PeImageBuilder::kFirstSectionAt + hostfns.size() + 30), "import"},
      {"a host function imported by number", withImports(byOrdinal), "by number, not by name"},
      {"97 sections", tooManySections, "a section table of more than 96 sections, which Windows' loader refuses"},
      {"an import name longer than any decoded", PeImageBuilder().Imports({{kKernel32, {longName}}}).Build(),
       "an import from KERNEL32.dll whose name is longer than the 4096 characters a name may have"},
      {"two executables", PeImageBuilder().Imports({{"a.exe", {"_Z1fv"}}, {"b.exe", {"_Z1gv"}}}).Build(),
       "host functions imported from two executables, a.exe and b.exe"},
  };
  for (const Case& c : cases) {
    const Result<ModuleBinding> binding = ReadModuleBinding(c.image);
    ASSERT_FALSE(binding.has_value()) << c.what;
    // The expected text need only occur somewhere in the error, so a case can name the part that
    // matters and leave the rest of the wording free.
    EXPECT_NE(binding.error().find(c.problem), std::string::npos) << c.what << ": " << binding.error();
  }
}

TEST(ModuleBinding, ChecksEachNeedAsTheModulesStartUpWillTakeIt) {
  ModuleBinding module;
  module.abi = ModuleAbi::Microsoft;
  module.bindsAtLoad = true;
  module.hostFunctions = {"?SetSize@VESSEL@@QBEXN@Z", "?GetHandle@VESSEL@@QBEPAXXZ",
                          "?oapiGetGlobalVel@@YAXPAXPAUVECTOR3@@@Z", "?clbkPreStep@VESSEL2@@UAEXNNN@Z",
                          "?SetCW@VESSEL@@QBEXNNNN@Z"};
  module.optionalFunctions = {{"oapiGetGlobalVel", "the pulse keeps its frame"}};
  // None of these exports is virtual, so the verdicts are those of the five needs alone. SetSize
  // differs from the need in one letter, QAE for QBE, which is const; SetCW has three N parameters
  // where the need has four.
  const binding::ExportNameList exports(
      {"?SetSize@VESSEL@@QAEXN@Z", "?GetHandle@VESSEL@@QBEPAXXZ", "?SetCW@VESSEL@@QBEXNNN@Z"});
  const std::vector<NeedVerdict> verdicts = CheckBinding(module, exports);
  // Verdicts come in the order of hostFunctions, and the loop below indexes them by it, so a wrong
  // count must end the test first.
  ASSERT_EQ(verdicts.size(), 5U);
  const std::string expected[] = {
      "equivalent to ?SetSize@VESSEL@@QAEXN@Z (a member function not const in the host, const in the module)",
      "exact",
      "optional, absent: the pulse keeps its frame",
      "default, absent: the module's own",
      "missing: ?SetCW@VESSEL@@QBEXNNN@Z differs: 3 parameters in the host, 4 in the module",
  };
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    EXPECT_EQ(verdicts[i].need, module.hostFunctions[i]);
    EXPECT_EQ(verdicts[i].text, expected[i]) << verdicts[i].need;
  }
  EXPECT_FALSE(Loadable(verdicts));
  // Removes SetCW, the only missing need, which has to stay last in the list for this. The four
  // left are equivalent, exact, optional and default, so none of these verdicts keeps a module
  // from loading.
  module.hostFunctions.pop_back();
  EXPECT_TRUE(Loadable(CheckBinding(module, exports)));

  // A default callback the module cannot stand in for: the refusal says why.
  module.hostFunctions = {"?clbkMode@VESSEL2@@UAEXW4Mode@@@Z"};
  // The name starts with clbk as clbkPreStep does, but an absent callback passes as a default only
  // if its parameters' size is known. Here it counts as missing, and Loadable refuses it.
  const std::vector<NeedVerdict> noDefault = CheckBinding(module, exports);
  ASSERT_EQ(noDefault.size(), 1U);
  EXPECT_EQ(noDefault[0].text,
            "missing: the host exports no VESSEL2::clbkMode, and the module has no default of its own for it: "
            "parameter 1 is enum Mode, whose width (4 bytes or 8) cannot be read from its name, so the bytes its "
            "callee pops are unknown");
  EXPECT_FALSE(Loadable(noDefault));

  // What no need names: the host's virtual members, against the interface's callback table.
  module.hostFunctions = {"?GetHandle@VESSEL@@QBEPAXXZ"};
  const std::vector<NeedVerdict> table = CheckBinding(
      module, binding::ExportNameList({"?GetHandle@VESSEL@@QBEPAXXZ", "?HostVersion@VESSEL@@UBEKXZ",
                                       "?clbkPostStep@VESSEL2@@UAAXNNN@Z", "?clbkPreStep@VESSEL2@@UAEXNNN@Z"}));
  // One verdict for the need and two for virtual exports that do not fit the table. The host's
  // clbkPreStep matches its slot and adds none. For the added verdicts, the need field holds the
  // host's export, not a name the module asked for.
  ASSERT_EQ(table.size(), 3U);
  EXPECT_EQ(table[0].text, "exact");
  EXPECT_EQ(table[1].need, "?HostVersion@VESSEL@@UBEKXZ");
  EXPECT_EQ(table[1].text,
            "virtual in the host and no callback of the interface: the host's callback table differs from the "
            "module's, and every slot after it is off");
  EXPECT_EQ(table[2].need, "?clbkPostStep@VESSEL2@@UAAXNNN@Z");
  // rfind with position 0 finds the text only at the very start, so this checks a prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(table[2].text.rfind("the interface's callback of slot 7 (?AfterStep@VESSEL2@@UAEXNNN@Z in the module) "
                                "differs: another calling convention, __cdecl in the host, __thiscall in the module",
                                0),
            0U)
      << table[2].text;
  EXPECT_FALSE(Loadable(table));

  // Bound by the system's loader instead: exact names only, of either ABI.
  ModuleBinding byName;
  byName.importedFrom = "corvane-sim.exe";
  byName.hostFunctions = {"_Z7InitLibPv", "?SetSize@VESSEL@@QBEXN@Z"};
  // The same SetSize pair as at the top of this test: equivalent there, missing here, because the
  // system's loader compares whole names and knows nothing of const.
  const std::vector<NeedVerdict> exact =
      CheckBinding(byName, binding::ExportNameList({"_Z7InitLibPv", "?SetSize@VESSEL@@QAEXN@Z"}));
  ASSERT_EQ(exact.size(), 2U);
  EXPECT_EQ(exact[0].text, "exact");
  EXPECT_EQ(exact[1].text, "missing: the host does not export it");
}

}  // namespace
