// Which export a need binds to: exact names first, then the one export whose declaration makes
// the same call on 32-bit x86, every call-changing difference refused, ties refused; and the
// text of each verdict. The cases are those a host written from the interface description alone
// makes (a setter not const, char** for char*&, bool for void), and one case per refusal.
#include "binding/equivalence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding/hosted.h"

namespace {

using binding::View;

// Takes one need from decorated name to verdict text. The exports become an ExportNameList,
// MatchNeed picks among them, and the match goes with the same list and workspace to WriteVerdict,
// which puts it into words. The two tables of bindings and refusals and the count of further
// candidates go through here, so each checks the choice and its wording together. The later tests
// call the single steps instead, because they ask for a kind, a resolution or a number of bytes.
std::string Verdict(const std::string& need, const std::vector<std::string>& exports) {
  // One workspace serves every call, so a match must not be swayed by what an earlier need left in
  // it; the tables, run one case after another, would show such a leak as a wrong verdict. It also
  // means Verdict must not run on two threads at once.
  static binding::MatchWorkspace workspace;
  const binding::ExportNameList list(exports);
  // The verdict has to be written from this list and this workspace, and before another match
  // reuses the workspace, since WriteVerdict takes both along with the match.
  const binding::Match match = binding::MatchNeed(View(need), list, workspace);
  std::string text;
  // The sink writes into text, so text is declared first and outlives it.
  binding::StringSink sink(text);
  binding::WriteVerdict(View(need), match, list, workspace, sink);
  return text;
}

// Exports that are there in every case, with names near the needs' own.
const std::vector<std::string> kNeighbours = {"InitModule", "?SetSizeX@VESSEL@@QBEXN@Z", "?SetSize@VESSELX@@QBEXN@Z",
                                              "?SetSize@@YAXN@Z_", "?SetSiz@VESSEL@@QBEXN@Z"};

// Reads best with the decoration in mind: ?SetSize@VESSEL@@QBEXN@Z is a public (Q), const (B),
// __thiscall (E) member that returns void (X) and takes a double (N). QAE is the same member
// without const and IBE the same one protected. Neither letter changes which registers or stack
// slots the call uses, so both bind, and the verdict still says what differs.
TEST(Equivalence, ExactNamesAndCallEquivalentSpellingsBind) {
  struct Case {
    // A label for the failure message only; it takes no part in the match.
    const char* what;
    // The decorated name the module imports; in the verdicts this side is called the module, and
    // the exports are the host.
    std::string need;
    // What the host exports besides kNeighbours, in the order the matcher is given them.
    std::vector<std::string> exports;
    // The whole text, compared character for character, so a change of wording in WriteVerdict has
    // to be made here too.
    std::string verdict;
  };
  // Some rows hang on order or spelling. "exact" lists the non-const export first, so an
  // equivalent one met early must not end the search. "The closest of several" offers IAE with two
  // differences, QAE with one, and a float version that is refused: QAE wins. In "a back-reference
  // spelt out", 2 stands for the third name fragment, VECTOR3, and 0 for the first parameter, so
  // ABUVECTOR3@@00 and ABUVECTOR3@@ABU2@0 both declare three const VECTOR3&. The names differ as
  // text but not as declarations.
  const Case cases[] = {
      {"exact", "?SetSize@VESSEL@@QBEXN@Z", {"?SetSize@VESSEL@@QAEXN@Z", "?SetSize@VESSEL@@QBEXN@Z"}, "exact"},
      {"member not const",
       "?SetSize@VESSEL@@QBEXN@Z",
       {"?SetSize@VESSEL@@QAEXN@Z"},
       "equivalent to ?SetSize@VESSEL@@QAEXN@Z (a member function not const in the host, const in the module)"},
      {"protected in the host",
       "?SetSize@VESSEL@@QBEXN@Z",
       {"?SetSize@VESSEL@@IBEXN@Z"},
       "equivalent to ?SetSize@VESSEL@@IBEXN@Z (protected in the host, public in the module)"},
      {"pointer for reference",
       "?oapiReadScenario_nextline@@YA_NPAXAAPAD@Z",
       {"?oapiReadScenario_nextline@@YA_NPAXPAPAD@Z"},
       "equivalent to ?oapiReadScenario_nextline@@YA_NPAXPAPAD@Z (parameter 2 is char** in the host, char*& in "
       "the module (a pointer for a reference))"},
      {"a result the module ignores",
       "?ParseScenarioLineEx@VESSEL@@QBEXPADPAX@Z",
       {"?ParseScenarioLineEx@VESSEL@@QAE_NPADPAX@Z"},
       "equivalent to ?ParseScenarioLineEx@VESSEL@@QAE_NPADPAX@Z (a member function not const in the host, const "
       "in the module; the result is bool in the host, void in the module (a result the module ignores))"},
      {"a pointer result ignored",
       "?Note@@YAXH@Z",
       {"?Note@@YAPAXH@Z"},
       "equivalent to ?Note@@YAPAXH@Z (the result is void* in the host, void in the module (a result the module "
       "ignores))"},
      {"another handle type",
       "?oapiGetGlobalPos@@YAXPAXPAUVECTOR3@@@Z",
       {"?oapiGetGlobalPos@@YAXPAUOBJ@@PAX@Z"},
       "equivalent to ?oapiGetGlobalPos@@YAXPAUOBJ@@PAX@Z (parameter 1 is struct OBJ* in the host, void* in the "
       "module (another handle type); parameter 2 is void* in the host, struct VECTOR3* in the module (another "
       "handle type))"},
      {"a union of the same name by reference",
       "?SetPMI@VESSEL@@QBEXABUVECTOR3@@@Z",
       {"?SetPMI@VESSEL@@QBEXABTVECTOR3@@@Z"},
       "equivalent to ?SetPMI@VESSEL@@QBEXABTVECTOR3@@@Z (parameter 1 is const union VECTOR3& in the host, const "
       "struct VECTOR3& in the module (another handle type))"},
      {"integers of one width",
       "?InitNavRadios@VESSEL@@QBEXK@Z",
       {"?InitNavRadios@VESSEL@@QBEXI@Z"},
       "equivalent to ?InitNavRadios@VESSEL@@QBEXI@Z (parameter 1 is unsigned int in the host, unsigned long in "
       "the module (an integer of the same width))"},
      {"the same enums, the handle another",
       "?oapiOpenFile@@YAPAXPBDW4FileAccessMode@@W4PathRoot@@@Z",
       {"?oapiOpenFile@@YAPAUOpenFile@@PBDW4FileAccessMode@@W4PathRoot@@@Z"},
       "equivalent to ?oapiOpenFile@@YAPAUOpenFile@@PBDW4FileAccessMode@@W4PathRoot@@@Z (the result is struct "
       "OpenFile* in the host, void* in the module (another handle type))"},
      {"an enum's width digit is not believed",
       "?oapiCloseFile@@YAXPAXW4FileAccessMode@@@Z",
       {"?oapiCloseFile@@YAXPAXW3FileAccessMode@@@Z"},
       "equivalent to ?oapiCloseFile@@YAXPAXW3FileAccessMode@@@Z (spelt otherwise, the same declaration and so "
       "the same call)"},
      {"a back-reference spelt out",
       "?SetTouchdownPoints@VESSEL@@QBEXABUVECTOR3@@00@Z",
       {"?SetTouchdownPoints@VESSEL@@QBEXABUVECTOR3@@ABU2@0@Z"},
       "equivalent to ?SetTouchdownPoints@VESSEL@@QBEXABUVECTOR3@@ABU2@0@Z (spelt otherwise, the same declaration "
       "and so the same call)"},
      {"noexcept in the host",
       "?SetSize@VESSEL@@QBEXN@Z",
       {"?SetSize@VESSEL@@QBEXN@_E"},
       "equivalent to ?SetSize@VESSEL@@QBEXN@_E (noexcept in the host only)"},
      {"a member const volatile in the host",
       "?SetSize@VESSEL@@QBEXN@Z",
       {"?SetSize@VESSEL@@QDEXN@Z"},
       "equivalent to ?SetSize@VESSEL@@QDEXN@Z (a member function const volatile in the host, const in the module)"},
      {"a member volatile in the module",
       "?SetSize@VESSEL@@QCEXN@Z",
       {"?SetSize@VESSEL@@QAEXN@Z"},
       "equivalent to ?SetSize@VESSEL@@QAEXN@Z (a member function not const in the host, volatile in the module)"},
      {"a callback pointer whose own parameter is another handle",
       "?Every@@YAXP6AXPAX@Z@Z",
       {"?Every@@YAXP6AXPAUOBJ@@@Z@Z"},
       "equivalent to ?Every@@YAXP6AXPAUOBJ@@@Z@Z (parameter 1 is void (__cdecl*)(struct OBJ*) in the host, void "
       "(__cdecl*)(void*) in the module (another handle type))"},
      {"a name the decoder cannot read binds exactly", "??@a2b3c4d5e6f70819@", {"??@a2b3c4d5e6f70819@"}, "exact"},
      {"a plain name binds exactly", "SetSize", {"SetSize"}, "exact"},
      {"a short for a WORD",
       "?SetMeshVisibilityMode@VESSEL@@QBEXIG@Z",
       {"?SetMeshVisibilityMode@VESSEL@@QBEXKF@Z"},
       "equivalent to ?SetMeshVisibilityMode@VESSEL@@QBEXKF@Z (parameter 1 is unsigned long in the host, unsigned "
       "int in the module (an integer of the same width); parameter 2 is short in the host, unsigned short in the "
       "module (an integer of the same width))"},
      {"const dropped at every level",
       "?oapiCreateVesselEx@@YAPAXPBD0PBX@Z",
       {"?oapiCreateVesselEx@@YAPAXPAD0PAX@Z"},
       "equivalent to ?oapiCreateVesselEx@@YAPAXPAD0PAX@Z (parameter 1 is char* in the host, const char* in the "
       "module (const or volatile); parameter 2 is char* in the host, const char* in the module (const or "
       "volatile); parameter 3 is void* in the host, const void* in the module (const or volatile))"},
      {"the closest of several wins",
       "?SetSize@VESSEL@@QBEXN@Z",
       {"?SetSize@VESSEL@@IAEXN@Z", "?SetSize@VESSEL@@QAEXN@Z", "?SetSize@VESSEL@@QBEXM@Z"},
       "equivalent to ?SetSize@VESSEL@@QAEXN@Z (a member function not const in the host, const in the module)"},
      {"a constructor",
       "??0VESSEL2@@QAE@PAXH@Z",
       {"??0VESSEL2@@QAE@PAUOBJ@@J@Z"},
       "equivalent to ??0VESSEL2@@QAE@PAUOBJ@@J@Z (parameter 1 is struct OBJ* in the host, void* in the module "
       "(another handle type); parameter 2 is long in the host, int in the module (an integer of the same width))"},
  };
  // Every row runs even after one fails, since EXPECT_EQ does not end the test; what tells the
  // failing rows apart.
  for (const Case& c : cases) {
    // A fresh copy for each case, so that exports of one row do not pile up and become candidates
    // in the next. The neighbours stand before the row's own exports, so a match that took the
    // first similar name would fail here.
    std::vector<std::string> exports = kNeighbours;
    exports.insert(exports.end(), c.exports.begin(), c.exports.end());
    EXPECT_EQ(Verdict(c.need, exports), c.verdict) << c.what;
  }
}

// The other side of the rule: here the two declarations would move different bytes, read a result
// from another place, or cannot be shown to agree. A float fills 4 bytes of stack and a double 8,
// and a __thiscall callee pops its own arguments, so binding one to the other would leave the
// stack pointer wrong after the call. Each verdict must name the export and the first difference
// that rules it out, because that text is all that explains why the need stayed unbound.
TEST(Equivalence, EveryCallChangingDifferenceIsRefusedAndNamed) {
  struct Case {
    const char* what;
    // The module's side again. Rows are not symmetrical: a bool result is fine where the module
    // expects void, but a result the module reads must agree.
    std::string need;
    // May be empty, as in "no candidate": then only the neighbours are there, and none of them may
    // count as a VESSEL::SetSize.
    std::vector<std::string> exports;
    // With several refused exports the reasons follow one another, parted by "; ", in the order of
    // the exports.
    std::string verdict;
  };
  // Width alone does not decide: char and bool are both one byte and are refused, and so is const
  // void* for const char*, though a void* may replace a pointer to a structure. In a tie neither
  // export is preferred: unsigned int and int are equally near to unsigned long, so both are
  // named, in the order given. For arrays, the digits after Y give the number of dimensions and
  // then each size, a digit standing for one more than itself: PAY02H is int (*)[3] and PAY03H is
  // int (*)[4], so stepping through the rows would use strides of 12 and 16 bytes.
  const Case cases[] = {
      {"no candidate", "?SetSize@VESSEL@@QBEXN@Z", {}, "missing: the host exports no VESSEL::SetSize"},
      {"float for double",
       "?SetSize@VESSEL@@QBEXN@Z",
       {"?SetSize@VESSEL@@QBEXM@Z"},
       "missing: ?SetSize@VESSEL@@QBEXM@Z differs: parameter 1 is float in the host, double in the module"},
      {"an integer for a double",
       "?SetSize@VESSEL@@QBEXN@Z",
       {"?SetSize@VESSEL@@QBEXH@Z"},
       "missing: ?SetSize@VESSEL@@QBEXH@Z differs: parameter 1 is int in the host, double in the module"},
      {"another parameter count",
       "?SetCW@VESSEL@@QBEXNNNN@Z",
       {"?SetCW@VESSEL@@QBEXNNN@Z"},
       "missing: ?SetCW@VESSEL@@QBEXNNN@Z differs: 3 parameters in the host, 4 in the module"},
      {"bool for int: another width",
       "?EnableTransponder@VESSEL@@QBEX_N@Z",
       {"?EnableTransponder@VESSEL@@QBEXH@Z"},
       "missing: ?EnableTransponder@VESSEL@@QBEXH@Z differs: parameter 1 is int in the host, bool in the module"},
      {"char for bool: one width, not the same type",
       "?EnableTransponder@VESSEL@@QBEX_N@Z",
       {"?EnableTransponder@VESSEL@@QBEXD@Z"},
       "missing: ?EnableTransponder@VESSEL@@QBEXD@Z differs: parameter 1 is char in the host, bool in the module"},
      {"a structure by value for a reference",
       "?SetPMI@VESSEL@@QBEXABUVECTOR3@@@Z",
       {"?SetPMI@VESSEL@@QBEXUVECTOR3@@@Z"},
       "missing: ?SetPMI@VESSEL@@QBEXUVECTOR3@@@Z differs: parameter 1 is struct VECTOR3 in the host, const struct "
       "VECTOR3& in the module"},
      {"another structure by value",
       "?Take@@YAXUVECTOR3@@@Z",
       {"?Take@@YAXUMATRIX3@@@Z"},
       "missing: ?Take@@YAXUMATRIX3@@@Z differs: parameter 1 is struct MATRIX3 in the host, struct VECTOR3 in the "
       "module"},
      {"text is no handle",
       "?oapiLoadMeshGlobal@@YAPAXPBD@Z",
       {"?oapiLoadMeshGlobal@@YAPAXPBX@Z"},
       "missing: ?oapiLoadMeshGlobal@@YAPAXPBX@Z differs: parameter 1 is const void* in the host, const char* in "
       "the module"},
      {"a result the module reads, narrower",
       "?AddMesh@VESSEL@@QBEIPAXPBUVECTOR3@@@Z",
       {"?AddMesh@VESSEL@@QBEGPAXPBUVECTOR3@@@Z"},
       "missing: ?AddMesh@VESSEL@@QBEGPAXPBUVECTOR3@@@Z differs: the result is unsigned short in the host, "
       "unsigned int in the module"},
      {"a result the module reads, of another class",
       "?Date2Int@@YAHPBD@Z",
       {"?Date2Int@@YANPBD@Z"},
       "missing: ?Date2Int@@YANPBD@Z differs: the result is double in the host, int in the module"},
      {"a double where ours is void",
       "?SetSize@VESSEL@@QBEXN@Z",
       {"?SetSize@VESSEL@@QBENN@Z"},
       "missing: ?SetSize@VESSEL@@QBENN@Z differs: the result is double in the host, void in the module (a "
       "floating-point result would be left on the x87 stack)"},
      {"a structure where ours is void",
       "?SetSize@VESSEL@@QBEXN@Z",
       {"?SetSize@VESSEL@@QBE?AUVECTOR3@@N@Z"},
       "missing: ?SetSize@VESSEL@@QBE?AUVECTOR3@@N@Z differs: the result is struct VECTOR3 in the host, void in "
       "the module (a structure result is written through a pointer the module does not pass)"},
      {"another calling convention",
       "?Date2Int@@YAHPBD@Z",
       {"?Date2Int@@YGHPBD@Z"},
       "missing: ?Date2Int@@YGHPBD@Z differs: another calling convention, __stdcall in the host, __cdecl in the "
       "module"},
      {"virtual in the host",
       "?SetSize@VESSEL@@QBEXN@Z",
       {"?SetSize@VESSEL@@UBEXN@Z"},
       "missing: ?SetSize@VESSEL@@UBEXN@Z differs: virtual in the host, not in the module: the host's callback "
       "tables differ from the module's"},
      {"not virtual in the host",
       "?clbkPostCreation@VESSEL2@@UAEXXZ",
       {"?clbkPostCreation@VESSEL2@@QAEXXZ"},
       "missing: ?clbkPostCreation@VESSEL2@@QAEXXZ differs: not virtual in the host, virtual in the module: the "
       "host's callback tables differ from the module's"},
      {"static in the host",
       "?SetSize@VESSEL@@QBEXN@Z",
       {"?SetSize@VESSEL@@SAXN@Z"},
       "missing: ?SetSize@VESSEL@@SAXN@Z differs: a static member in the host, not in the module"},
      {"a free function of the same qualified name",
       "?SetSize@VESSEL@@QBEXN@Z",
       {"?SetSize@VESSEL@@YAXN@Z"},
       "missing: ?SetSize@VESSEL@@YAXN@Z differs: a free function in the host, a member function in the module"},
      {"data of the same name",
       "?oapiGetGlobalPos@@YAXPAXPAUVECTOR3@@@Z",
       {"?oapiGetGlobalPos@@3HA"},
       "missing: ?oapiGetGlobalPos@@3HA differs: data in the host, not a function"},
      {"variable arguments",
       "?Log@@YAXPBD@Z",
       {"?Log@@YAXPBDZZ"},
       "missing: ?Log@@YAXPBDZZ differs: variable arguments in the host only"},
      {"a tie",
       "?InitNavRadios@VESSEL@@QBEXK@Z",
       {"?InitNavRadios@VESSEL@@QBEXI@Z", "?InitNavRadios@VESSEL@@QBEXH@Z"},
       "missing: two exports are equally close, ?InitNavRadios@VESSEL@@QBEXI@Z and ?InitNavRadios@VESSEL@@QBEXH@Z"},
      {"every candidate named",
       "?SetSize@VESSEL@@QBEXN@Z",
       {"?SetSize@VESSEL@@QBEXM@Z", "?SetSize@VESSEL@@QBEXNN@Z"},
       "missing: ?SetSize@VESSEL@@QBEXM@Z differs: parameter 1 is float in the host, double in the module; "
       "?SetSize@VESSEL@@QBEXNN@Z differs: 2 parameters in the host, 1 in the module"},
      {"a need that is not decorated", "SetSize", {"SetSize_"}, "missing: not a decorated C++ name"},
      {"an enum for an int",
       "?oapiCloseFile@@YAXPAXW4FileAccessMode@@@Z",
       {"?oapiCloseFile@@YAXPAXH@Z"},
       "missing: ?oapiCloseFile@@YAXPAXH@Z differs: parameter 2 is int in the host, enum FileAccessMode in the "
       "module (an enum's width, 4 bytes or 8, cannot be read from its name, so an enum binds to the same enum "
       "only)"},
      {"a 64-bit enum's callee pops 8: no int for it",
       "?take64@@YGXW4E64@@@Z",
       {"?take64@@YGXH@Z"},
       "missing: ?take64@@YGXH@Z differs: parameter 1 is int in the host, enum E64 in the module (an enum's width, "
       "4 bytes or 8, cannot be read from its name, so an enum binds to the same enum only)"},
      {"an int result for an enum",
       "?Mode@@YAW4Mode@@XZ",
       {"?Mode@@YAHXZ"},
       "missing: ?Mode@@YAHXZ differs: the result is int in the host, enum Mode in the module (an enum's width, 4 "
       "bytes or 8, cannot be read from its name, so an enum binds to the same enum only)"},
      {"another enum",
       "?oapiCloseFile@@YAXPAXW4FileAccessMode@@@Z",
       {"?oapiCloseFile@@YAXPAXW4PathRoot@@@Z"},
       "missing: ?oapiCloseFile@@YAXPAXW4PathRoot@@@Z differs: parameter 2 is enum PathRoot in the host, enum "
       "FileAccessMode in the module (an enum's width, 4 bytes or 8, cannot be read from its name, so an enum binds "
       "to the same enum only)"},
      {"a pointer to an enum for a pointer to an int",
       "?Read@@YAXPAW4Mode@@@Z",
       {"?Read@@YAXPAH@Z"},
       "missing: ?Read@@YAXPAH@Z differs: parameter 1 is int* in the host, enum Mode* in the module (an enum's "
       "width, 4 bytes or 8, cannot be read from its name, so an enum binds to the same enum only)"},
      // Both take a struct A* and a callback: of struct A in the module, of struct B in the host.
      // The callback's "1" refers back to each name's own second fragment.
      {"a callback of another structure by value, behind back-references",
       "?g@@YAXPAUA@@P6AXU1@@Z@Z",
       {"?g@@YAXPAUB@@P6AXU1@@Z@Z"},
       "missing: ?g@@YAXPAUB@@P6AXU1@@Z@Z differs: parameter 2 is void (__cdecl*)(struct B) in the host, void "
       "(__cdecl*)(struct A) in the module"},
      {"a callback of another convention",
       "?Every@@YAXP6AXPAX@Z@Z",
       {"?Every@@YAXP6GXPAX@Z@Z"},
       "missing: ?Every@@YAXP6GXPAX@Z@Z differs: parameter 1 is void (__stdcall*)(void*) in the host, void "
       "(__cdecl*)(void*) in the module"},
      {"a callback whose result the module's side would read",
       "?Every@@YAXP6AHPAX@Z@Z",
       {"?Every@@YAXP6AXPAX@Z@Z"},
       "missing: ?Every@@YAXP6AXPAX@Z@Z differs: parameter 1 is void (__cdecl*)(void*) in the host, int "
       "(__cdecl*)(void*) in the module"},
      {"arrays of other dimensions",
       "?Table@@YAXPAY02H@Z",
       {"?Table@@YAXPAY03H@Z"},
       "missing: ?Table@@YAXPAY03H@Z differs: parameter 1 is int (*)[4] in the host, int (*)[3] in the module"},
  };
  // As in the table of bindings, each row is judged by itself and a failure does not stop the
  // rest.
  for (const Case& c : cases) {
    // The neighbours matter more here than above: a refusal text that named one of them would show
    // that the search takes names that are merely alike. With no exports of its own, the first row
    // must still say that the host has no such member.
    std::vector<std::string> exports = kNeighbours;
    exports.insert(exports.end(), c.exports.begin(), c.exports.end());
    EXPECT_EQ(Verdict(c.need, exports), c.verdict) << c.what;
  }
}

// A verdict lists only so many refused candidates and gives the rest as a number, which keeps the
// text short for a name with many overloads. Six exports of the right name and the wrong parameter
// count are offered; the expected "2 more" means that four are spelt out.
TEST(Equivalence, MoreRefusedCandidatesThanListedAreCounted) {
  std::vector<std::string> exports;
  exports.reserve(6);
  for (int i = 0; i < 6; ++i) {
    // Gives two doubles for i = 0 up to seven for i = 5. It must start at two: a single N would
    // spell the need itself, which would bind exactly and leave nothing refused to count.
    exports.push_back("?SetSize@VESSEL@@QBEX" + std::string(static_cast<std::size_t>(i + 2), 'N') + "@Z");
  }
  const std::string verdict = Verdict("?SetSize@VESSEL@@QBEXN@Z", exports);
  // Only the tail is looked for, as the wording of each refusal is checked in the table above; the
  // full verdict is printed if the tail is not there.
  EXPECT_NE(verdict.find("; and 2 more of that name"), std::string::npos) << verdict;
}

// What becomes of a need depends on its kind as well as on the match. A required need without a
// match is Unbindable, an optional one is OptionalAbsent whether the export is absent or differs,
// and a default callback falls back on the module's own default only if the host has no export of
// that name. An export that differs makes even a default callback Unbindable: clbkPreStep takes
// three doubles, 24 bytes, and the host's version only two, 16 bytes.
TEST(Equivalence, ResolutionByKindOfNeed) {
  using binding::NeedKind;
  using binding::Resolution;
  struct Case {
    const char* what;
    const char* need;
    // Passed to KindOfNeed from outside, because a decorated name cannot tell whether the module
    // can do without the function.
    bool listedOptional;
    std::vector<std::string> exports;
    // Checked apart from the resolution, so a failure shows whether the sorting into kinds or the
    // decision after it went wrong.
    NeedKind kind;
    // The last rows show where the own default ends: a structure by value or a double result makes
    // an absent callback Unbindable, for the reasons the next test spells out. The virtual
    // destructor counts as Required although it is virtual like the callbacks.
    Resolution resolution;
  };
  // Names and exports are chosen so that each row changes one thing: the same optional need
  // appears with no export, with one whose second parameter is double* instead of VECTOR3*, and
  // with its exact name.
  const Case cases[] = {
      {"required, bound",
       "?SetSize@VESSEL@@QBEXN@Z",
       false,
       {"?SetSize@VESSEL@@QAEXN@Z"},
       NeedKind::Required,
       Resolution::Bound},
      {"required, absent", "?SetSize@VESSEL@@QBEXN@Z", false, {}, NeedKind::Required, Resolution::Unbindable},
      {"optional, absent",
       "?oapiGetGlobalVel@@YAXPAXPAUVECTOR3@@@Z",
       true,
       {},
       NeedKind::Optional,
       Resolution::OptionalAbsent},
      {"optional, differing",
       "?oapiGetGlobalVel@@YAXPAXPAUVECTOR3@@@Z",
       true,
       {"?oapiGetGlobalVel@@YAXPAXPAN@Z"},
       NeedKind::Optional,
       Resolution::OptionalAbsent},
      {"optional, there",
       "?oapiGetGlobalVel@@YAXPAXPAUVECTOR3@@@Z",
       true,
       {"?oapiGetGlobalVel@@YAXPAXPAUVECTOR3@@@Z"},
       NeedKind::Optional,
       Resolution::Bound},
      {"a default callback absent",
       "?clbkPreStep@VESSEL2@@UAEXNNN@Z",
       false,
       {},
       NeedKind::DefaultCallback,
       Resolution::OwnDefault},
      {"a default callback that differs",
       "?clbkPreStep@VESSEL2@@UAEXNNN@Z",
       false,
       {"?clbkPreStep@VESSEL2@@UAEXNN@Z"},
       NeedKind::DefaultCallback,
       Resolution::Unbindable},
      {"a default callback with a structure by value",
       "?clbkTake@VESSEL2@@UAEXUVECTOR3@@@Z",
       false,
       {},
       NeedKind::DefaultCallback,
       Resolution::Unbindable},
      {"a default callback returning a double",
       "?clbkMass@VESSEL2@@UAENXZ",
       false,
       {},
       NeedKind::DefaultCallback,
       Resolution::Unbindable},
      {"the virtual destructor is required",
       "??1VESSEL2@@UAE@XZ",
       false,
       {},
       NeedKind::Required,
       Resolution::Unbindable},
  };
  // No neighbours are added here; the match sees the row's exports alone.
  for (const Case& c : cases) {
    // Static inside the loop, so it is made once and shared by all rows, apart from the one in
    // Verdict.
    static binding::MatchWorkspace workspace;
    const binding::ExportNameList list(c.exports);
    // Matching starts from the decorated text; the decoded form made below is for KindOfNeed and
    // Resolve, which look at the declaration.
    const binding::Match match = binding::MatchNeed(binding::ViewOf(c.need), list, workspace);
    binding::DecodedName need;
    // An ASSERT, since the two calls below read need and would mean nothing on a name that was not
    // decoded. A failure ends the whole test, not just this row.
    ASSERT_EQ(binding::Decode(binding::ViewOf(c.need), need), binding::DecodeStatus::Decoded) << c.what;
    const NeedKind kind = binding::KindOfNeed(need, c.listedOptional);
    EXPECT_EQ(kind, c.kind) << c.what;
    // Uses the kind just computed, not the expected one, so a wrong kind can also show up here as
    // a second failure.
    EXPECT_EQ(binding::Resolve(kind, match, need), c.resolution) << c.what;
  }
}

}  // namespace

namespace {

// A default in place of a missing function must pop exactly what the caller pushed, or the stack
// is off after the return. clbkPreStep takes three doubles, 3 x 8 = 24 bytes, its this being in a
// register. clbkFocusChanged takes a bool, which fills a whole 4-byte slot, and two pointers, the
// 1 repeating void*: 12 bytes. The __stdcall step takes three pointers and its this on the stack,
// 12 + 4 = 16.
TEST(Equivalence, WhatTheModulesOwnDefaultPopsAndWhyItHasNone) {
  struct Case {
    const char* need;
    // The expected return value of NeutralDefaultPops, which also decides which of the two fields
    // below is compared.
    bool standsIn;
    // Bytes of stack, compared only where standsIn is true; the 0 in the other rows is not looked
    // at, while the 0 of the __cdecl row is a real answer.
    unsigned pops;
    // The full reason, compared only where standsIn is false. It counts parameters from 1, as the
    // verdicts do.
    const char* whyNot;
  };
  // The same enum and structure that spoil a default for clbkMode and clbkTake do no harm to the
  // __cdecl Note, where the callee pops nothing. clbkWide is refused for its amount alone: nine
  // doubles are 72 bytes, all of known size.
  const Case cases[] = {
      {"?clbkPreStep@VESSEL2@@UAEXNNN@Z", true, 24, ""},
      {"?clbkFocusChanged@VESSEL2@@UAEX_NPAX1@Z", true, 12, ""},
      // A __stdcall member's this is on the stack, and its callee pops it with the arguments.
      {"?step@Inner@Outer@@QAGXPAU12@PAU2@0@Z", true, 16, ""},
      {"?Step@@YGXPAXH@Z", true, 8, ""},
      {"?Count@VESSEL2@@SGXH@Z", true, 4, ""},  // a static member has no this
      // The caller pops a __cdecl call's arguments, whatever their sizes.
      {"?Note@@YAXW4Mode@@UVECTOR3@@@Z", true, 0, ""},
      {"?clbkMode@VESSEL2@@UAEXW4Mode@@@Z", false, 0,
       "parameter 1 is enum Mode, whose width (4 bytes or 8) cannot be read from its name, so the bytes its callee "
       "pops are unknown"},
      {"?take64@@YGXW4E64@@@Z", false, 0,
       "parameter 1 is enum E64, whose width (4 bytes or 8) cannot be read from its name, so the bytes its callee "
       "pops are unknown"},
      {"?clbkTake@VESSEL2@@UAEXHUVECTOR3@@@Z", false, 0,
       "parameter 2 is struct VECTOR3, whose size cannot be read from its name, so the bytes its callee pops are "
       "unknown"},
      {"?clbkMass@VESSEL2@@UAENXZ", false, 0, "its result is floating point, which no neutral default returns"},
      {"?clbkWide@VESSEL2@@UAEXNNNNNNNNN@Z", false, 0,
       "its callee pops more argument bytes than any default of the module's"},
  };
  // Each row takes one of two ways: a number of bytes, or a reason why there is none.
  for (const Case& c : cases) {
    binding::DecodedName need;
    ASSERT_EQ(binding::Decode(binding::ViewOf(c.need), need), binding::DecodeStatus::Decoded) << c.need;
    // No row expects 99, so a call that returns true without setting pops fails, even in the row
    // that expects 0.
    unsigned pops = 99;
    EXPECT_EQ(binding::NeutralDefaultPops(need, pops), c.standsIn) << c.need;
    if (c.standsIn) {
      EXPECT_EQ(pops, c.pops) << c.need;
      // Where a default exists no reason is asked for, so nothing here fixes what
      // WriteWhyNoNeutralDefault writes in that case.
      continue;
    }
    std::string why;
    binding::StringSink sink(why);
    // Called only after NeutralDefaultPops was expected to say no; the two must agree on which
    // needs have no default, so a new ground for refusal needs its text as well.
    binding::WriteWhyNoNeutralDefault(need, sink);
    // why is read while the sink is still alive, so the sink must have passed its text on by now
    // and not hold it back until it is destroyed.
    EXPECT_EQ(why, c.whyNot) << c.need;
  }
}

}  // namespace
