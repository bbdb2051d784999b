// The host's callback table as its exports show it: every virtual member of VESSEL and VESSEL2
// the host exports, against the interface's list of callbacks, served by the module or not; and
// that list against VESSEL2_CALLBACKS and against the names clang-cl makes of the declarations.
#include "binding/callback_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "binding/hosted.h"
#include "simulator_api/vessel_api.h"

namespace {

using binding::View;

// "<export>: <what differs>", one per problem, in export order.
std::vector<std::string> Problems(const std::vector<std::string>& exports, const std::vector<std::string>& needs) {
  // One workspace serves every call of this helper, so it is not reentrant. The search and the
  // writer both take it, so each problem is written out before the next search runs.
  static binding::MatchWorkspace workspace;
  const binding::ExportNameList exportList(exports);
  const binding::ExportNameList needList(needs);
  std::vector<std::string> lines;
  binding::TableProblem problem;
  // The loop never changes this itself: moving past the problem just found is left to
  // NextTableProblem, which ends the loop by returning false.
  std::size_t from = 0;
  while (binding::NextTableProblem(exportList, needList, from, workspace, problem)) {
    // The export's name goes in first because the sink is built over this same string and the
    // description lands after it.
    std::string line = exports[problem.exportIndex] + ": ";
    binding::StringSink sink(line);
    binding::WriteTableProblem(exportList, problem, workspace, sink);
    lines.push_back(line);
  }
  return lines;
}

// Each case compares the complete list of problems, so a missing, surplus or reordered one fails
// as well as a wrong text.
TEST(CallbackTable, EveryVirtualMemberOfTheHostsVesselClassesIsHeldToTheInterfacesTable) {
  struct Case {
    const char* what;
    std::vector<std::string> exports;
    // Decorated names the module itself requires. A callback named here gets no problem from the
    // table check even if its export differs: clbkAnimate in __stdcall is reported with an empty
    // list and passed over when the list holds it.
    std::vector<std::string> needs;
    std::vector<std::string> problems;
  };
  // Begins with the separator that Problems puts after the export's name, so a case can append it
  // directly to the decorated name.
  const std::string unknown =
      ": virtual in the host and no callback of the interface: the host's callback table differs from the "
      "module's, and every slot after it is off";
  // The letters after the class's @@ decide most cases. In UAEXNNN@Z, U is public virtual, A is
  // non-const, E is __thiscall, X is a void result and NNN is three doubles. So UAA differs by
  // __cdecl, UAG by __stdcall, QAE by not being virtual, MAE is protected but still virtual, and
  // XNN has one parameter less.
  const Case cases[] = {
      {"the interface's own table, destructors and all",
       {"??1VESSEL@@UAE@XZ", "??1VESSEL2@@UAE@XZ", "??_GVESSEL2@@UAEPAXI@Z", "??0VESSEL2@@QAE@PAXH@Z",
        "?AfterStep@VESSEL2@@UAEXNNN@Z", "?clbkPreStep@VESSEL2@@UAEXNNN@Z", "?GetHandle@VESSEL@@QBEPAXXZ",
        "??_7VESSEL2@@6B@"},
       {},
       {}},
      {"a served callback under the description's name, spelt otherwise but the same call",
       {"?clbkPostStep@VESSEL2@@UAEXNNN@Z", "?clbkSetClassCaps@VESSEL2@@UAEXPAUOpenFile@@@Z",
        "?clbkConsumeBufferedKey@VESSEL2@@UAEHK_NPAD@Z", "?clbkLoadStateEx@VESSEL2@@UAEXPAUOpenFile@@PAX@Z"},
       {},
       {}},
      {"a served callback in __cdecl",
       {"?clbkPostStep@VESSEL2@@UAAXNNN@Z"},
       {},
       {"?clbkPostStep@VESSEL2@@UAAXNNN@Z: the interface's callback of slot 7 (?AfterStep@VESSEL2@@UAEXNNN@Z in the "
        "module) differs: another calling convention, __cdecl in the host, __thiscall in the module: the host would "
        "call that slot of the module's table with another call"}},
      {"a served callback under the module's own name, with a parameter less",
       {"?AfterStep@VESSEL2@@UAEXNN@Z"},
       {},
       {"?AfterStep@VESSEL2@@UAEXNN@Z: the interface's callback of slot 7 (?AfterStep@VESSEL2@@UAEXNNN@Z in the "
        "module) differs: 2 parameters in the host, 3 in the module: the host would call that slot of the module's "
        "table with another call"}},
      {"an unserved callback in __stdcall, no need of the module's",
       {"?clbkAnimate@VESSEL2@@UAGXN@Z"},
       {},
       {"?clbkAnimate@VESSEL2@@UAGXN@Z: the interface's callback of slot 18 (?clbkAnimate@VESSEL2@@UAEXN@Z in the "
        "module) differs: another calling convention, __stdcall in the host, __thiscall in the module: the host "
        "would call that slot of the module's table with another call"}},
      {"one the module needs is left to the need's verdict",
       {"?clbkAnimate@VESSEL2@@UAGXN@Z", "?GetStatusEx@VESSEL@@UAEXPAX@Z"},
       {"?clbkAnimate@VESSEL2@@UAEXN@Z", "?GetStatusEx@VESSEL@@QBEXPAX@Z"},
       {}},
      {"a virtual member of VESSEL the interface does not have",
       {"?HostVersion@VESSEL@@UBEKXZ"},
       {},
       {"?HostVersion@VESSEL@@UBEKXZ" + unknown}},
      {"one of VESSEL2, and a callback's name in VESSEL",
       {"?clbkExtra@VESSEL2@@MAEXXZ", "?clbkPreStep@VESSEL@@UAEXNNN@Z"},
       {},
       {"?clbkExtra@VESSEL2@@MAEXXZ" + unknown, "?clbkPreStep@VESSEL@@UAEXNNN@Z" + unknown}},
      {"a callback that is not virtual in the host",
       {"?clbkPostStep@VESSEL2@@QAEXNNN@Z"},
       {},
       {"?clbkPostStep@VESSEL2@@QAEXNNN@Z: not virtual in the host, where it is the interface's callback of slot 7: "
        "the host's callback table lacks it, and every slot after it is off"}},
      {"members of other classes are none of this",
       {"?HostVersion@SIMULATOR@@UBEKXZ", "?clbkPostStep@VESSEL3@@UAAXNNN@Z", "?HostVersion@VESSEL@ns@@UBEKXZ"},
       {},
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Problems(c.exports, c.needs), c.problems) << c.what;
  }
}

// Each callback of VESSEL2_CALLBACKS, by name, in slot order.
#define CORVANE_CALLBACK_NAME(slot, result, name, parameters) #name,
// The same macro is passed for both kinds of entry, so both land in one array in list order and
// the array index can stand for the slot.
const char* const kListedNames[] = {VESSEL2_CALLBACKS(CORVANE_CALLBACK_NAME, CORVANE_CALLBACK_NAME)};
#undef CORVANE_CALLBACK_NAME

TEST(CallbackTable, FollowsTheInterfacesListSlotBySlot) {
  // Equal sizes keep the index below in range for both arrays and leave no listed name unchecked.
  static_assert(sizeof kListedNames / sizeof kListedNames[0] == binding::kInterfaceCallbackCount);
  for (std::size_t slot = 0; slot < binding::kInterfaceCallbackCount; ++slot) {
    binding::DecodedName declared;
    // Fatal, because the name and the virtual flag checked next mean nothing unless decoding
    // succeeded.
    ASSERT_EQ(binding::Decode(binding::ViewOf(binding::kInterfaceCallbacks[slot].declared), declared),
              binding::DecodeStatus::Decoded)
        << slot;
    // The temporary string lives until the comparison has returned, so the view over it stays
    // valid. Slot 7, for example, has to decode to VESSEL2::AfterStep.
    EXPECT_TRUE(binding::QualifiedNameIs(declared, View(std::string("VESSEL2::") + kListedNames[slot]))) << slot;
    EXPECT_TRUE(declared.isVirtual) << slot;
  }
}

#if defined(CORVANE_MSVC_COMPILE)
// The decorated names clang-cl gives VESSEL2's callbacks, defined from the list as a host defines
// its defaults: the table's names must be exactly those.
TEST(CallbackTable, HoldsTheNamesTheCompilerGivesTheDeclarations) {
  const std::string source = testing::TempDir() + "callback_table_probe.cpp";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // source before the compiler reads it. Entries of the list's second kind expand to nothing here,
  // so each needs a definition written by hand, as clbkSetStateEx has; without one its symbol
  // would be absent from the object and the final comparison would fail.
  std::ofstream(source) << "#include \"simulator_api/vessel_api.h\"\n"
                           "#define CORVANE_NONE(slot, result, name, parameters)\n"
                           "VESSEL2_CALLBACKS(VESSEL2_NEUTRAL_DEFAULT, CORVANE_NONE)\n"
                           "void VESSEL2::clbkSetStateEx(const void*) {}\n";
  const std::string object = testing::TempDir() + "callback_table_probe.obj";
  const std::string symbols = testing::TempDir() + "callback_table_probe.txt";
  // The -- ends the options, so that a source path starting with a slash is not taken for one.
  const std::string compile =
      std::string(CORVANE_MSVC_COMPILE) + " -DCORVANE_HOST_DEFINES_API /Fo" + object + " -- " + source;
  // Stops here on failure, since the next command would otherwise read an absent object or one
  // left by an earlier run.
  ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
  // Undefined references are dropped and addresses and types left out, so each output line is just
  // a decorated name.
  const std::string list =
      std::string(CORVANE_LLVM_NM) + " --defined-only --format=just-symbols " + object + " > " + symbols;
  ASSERT_EQ(std::system(list.c_str()), 0) << list;
  std::set<std::string> compiled;
  std::ifstream in(symbols);
  for (std::string line; std::getline(in, line);) {
    if (line.find("@VESSEL2@@U") != std::string::npos) {
      compiled.insert(line);
    }
  }
  // A set, because the symbol listing need not follow slot order; the order is checked by the test
  // above.
  std::set<std::string> table;
  for (const binding::InterfaceCallback& callback : binding::kInterfaceCallbacks) {
    table.insert(callback.declared);
  }
  // Equality works both ways: a table name the compiler does not produce fails, and so does a
  // compiled callback the table lacks.
  EXPECT_EQ(table, compiled);
}
#endif

}  // namespace
