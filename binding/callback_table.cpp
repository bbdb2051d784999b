/*
 * Checks a host's exported members of VESSEL and VESSEL2 against a fixed, slot-ordered list of
 * callbacks, and words what it finds. NextTableProblem is a resumable scan: it decodes each
 * export, looks its name up in the list and stops at the first mismatch, leaving the position for
 * the next call. WriteTableProblem takes that result and decodes the names again to explain it.
 * Both use the caller's workspace as scratch space, with the export in candidate and the
 * interface's declaration in need.
 */
#include "binding/callback_table.h"

namespace binding {

// An entry's index is its slot, so entries must not be reordered. The count in the header has to
// match the rows: with fewer rows the remaining entries would hold null in declared, which
// DeclaredName reads without a check.
const InterfaceCallback kInterfaceCallbacks[kInterfaceCallbackCount] = {
    {"?ConfigureClass@VESSEL2@@UAEXPAX@Z", "clbkSetClassCaps"},
    {"?SaveState@VESSEL2@@UAEXPAX@Z", "clbkSaveState"},
    {"?LoadState@VESSEL2@@UAEXPAX0@Z", "clbkLoadStateEx"},
    {"?clbkSetStateEx@VESSEL2@@UAEXPBX@Z", nullptr},
    {"?clbkPostCreation@VESSEL2@@UAEXXZ", nullptr},
    {"?clbkFocusChanged@VESSEL2@@UAEX_NPAX1@Z", nullptr},
    {"?clbkPreStep@VESSEL2@@UAEXNNN@Z", nullptr},
    {"?AfterStep@VESSEL2@@UAEXNNN@Z", "clbkPostStep"},
    {"?clbkPlaybackEvent@VESSEL2@@UAE_NNNPBD0@Z", nullptr},
    {"?clbkVisualCreated@VESSEL2@@UAEXPAXH@Z", nullptr},
    {"?clbkVisualDestroyed@VESSEL2@@UAEXPAXH@Z", nullptr},
    {"?clbkDrawHUD@VESSEL2@@UAEXHPBUHUDPAINTSPEC@@PAUHDC__@@@Z", nullptr},
    {"?clbkRCSMode@VESSEL2@@UAEXH@Z", nullptr},
    {"?clbkADCtrlMode@VESSEL2@@UAEXK@Z", nullptr},
    {"?clbkHUDMode@VESSEL2@@UAEXH@Z", nullptr},
    {"?clbkMFDMode@VESSEL2@@UAEXHH@Z", nullptr},
    {"?clbkNavMode@VESSEL2@@UAEXH_N@Z", nullptr},
    {"?clbkDockEvent@VESSEL2@@UAEXHPAX@Z", nullptr},
    {"?clbkAnimate@VESSEL2@@UAEXN@Z", nullptr},
    {"?clbkConsumeDirectKey@VESSEL2@@UAEHPAD@Z", nullptr},
    {"?OnBufferedKey@VESSEL2@@UAEHK_NPAD@Z", "clbkConsumeBufferedKey"},
    {"?clbkLoadGenericCockpit@VESSEL2@@UAE_NXZ", nullptr},
    {"?clbkLoadPanel@VESSEL2@@UAE_NH@Z", nullptr},
    {"?clbkPanelMouseEvent@VESSEL2@@UAE_NHHHH@Z", nullptr},
    {"?clbkPanelRedrawEvent@VESSEL2@@UAE_NHHPAX@Z", nullptr},
    {"?clbkLoadVC@VESSEL2@@UAE_NH@Z", nullptr},
    {"?clbkVCMouseEvent@VESSEL2@@UAE_NHHAAUVECTOR3@@@Z", nullptr},
    {"?clbkVCRedrawEvent@VESSEL2@@UAE_NHHPAX@Z", nullptr},
};

namespace {

// The member's own name in a decorated callback name: "AfterStep" in "?AfterStep@VESSEL2@@...".
TextView DeclaredName(const char* declared) {
  // Starts past the leading '?' and grows up to the first '@'. The view points into the table's
  // own string, so nothing is copied.
  TextView name{declared + 1, 0};
  while (name.data[name.size] != '\0' && name.data[name.size] != '@') {
    ++name.size;
  }
  return name;
}

// The slot of the callback called name, by the module's name or the other; -1 for none.
int SlotNamed(TextView name) {
  for (std::size_t slot = 0; slot < kInterfaceCallbackCount; ++slot) {
    const InterfaceCallback& callback = kInterfaceCallbacks[slot];
    // Both names lead to the same slot: "AfterStep" and "clbkPostStep" each give 7.
    if (SameText(name, DeclaredName(callback.declared)) ||
        (callback.otherName != nullptr && SameText(name, ViewOf(callback.otherName)))) {
      return static_cast<int>(slot);
    }
  }
  return -1;
}

// Whether some need's decorated name starts with "?<member>@<scope>@@": the same qualified name.
bool NamedByNeed(const ExportNames& needs, TextView member, TextView scope) {
  const std::size_t count = needs.Count();
  for (std::size_t i = 0; i < count; ++i) {
    const TextView need = needs.Name(i);
    // Counts '?', the member, '@', the scope and "@@": for AfterStep in VESSEL2 that is 1 + 9 + 1
    // + 7 + 2 = 20. Shorter needs are passed over first, which keeps the fixed offsets below
    // inside the text.
    const std::size_t length = 1 + member.size + 1 + scope.size + 2;
    if (need.size < length || need.data[0] != '?') {
      continue;
    }
    const TextView nameThere{need.data + 1, member.size};
    const TextView scopeThere{need.data + 2 + member.size, scope.size};
    // The closing "@@" makes the scope match whole: looking for VESSEL in "?AfterStep@VESSEL2@@"
    // finds '2' at the place of the first '@' and fails.
    if (SameText(nameThere, member) && need.data[1 + member.size] == '@' && SameText(scopeThere, scope) &&
        need.data[length - 2] == '@' && need.data[length - 1] == '@') {
      return true;
    }
  }
  return false;
}

// The match is exact, so members of a class with any other name, derived ones included, are not
// checked.
bool IsVesselClass(TextView scope) { return SameText(scope, ViewOf("VESSEL")) || SameText(scope, ViewOf("VESSEL2")); }

// A destructor, or the deleting destructors the compiler makes of it ("?_G", "?_E"): the one
// virtual member the interface's VESSEL has, and the first entry of every table.
bool IsDestructor(const DecodedName& name) {
  return name.special == SpecialName::Destructor ||
         (name.special == SpecialName::Operator &&
          (SameText(name.fragments[0], ViewOf("?_G")) || SameText(name.fragments[0], ViewOf("?_E"))));
}

}  // namespace

bool NextTableProblem(const ExportNames& exports, const ExportNames& needs, std::size_t& from,
                      MatchWorkspace& workspace, TableProblem& problem) {
  const std::size_t count = exports.Count();
  // Each return of true below steps from forward first, because the loop's own increment is not
  // reached then; without that the next call would report the same export again.
  for (; from < count; ++from) {
    const TextView name = exports.Name(from);
    if (name.size == 0 || name.data[0] != '?' || Decode(name, workspace.candidate) != DecodeStatus::Decoded) {
      continue;
    }
    const DecodedName& member = workspace.candidate;
    // The name count is tested before fragments[1] is read. Exactly two fragments means a member
    // and its class, so a class nested in a namespace or another class is left out.
    if (member.symbol != SymbolKind::Function || !member.isMember || member.nameCount != 2 ||
        !IsVesselClass(member.fragments[1]) || IsDestructor(member) || member.special == SpecialName::Constructor) {
      continue;
    }
    if (NamedByNeed(needs, member.fragments[0], member.fragments[1])) {
      continue;  // the need's own verdict says how it differs
    }
    // Only an ordinary name in VESSEL2 can have a slot. A virtual VESSEL::clbkPreStep therefore
    // gets -1 and is reported as unknown, although VESSEL2 has a callback of that name.
    const int slot = member.special == SpecialName::None && SameText(member.fragments[1], ViewOf("VESSEL2"))
                         ? SlotNamed(member.fragments[0])
                         : -1;
    // Reset for each export that gets this far, so after a return of false problem may hold
    // leftovers and says nothing.
    problem = TableProblem{};
    problem.exportIndex = from;
    if (slot < 0) {
      if (!member.isVirtual) {
        continue;  // a plain member: a host function or none, never in the table
      }
      problem.kind = TableProblemKind::UnknownVirtual;
      ++from;
      return true;
    }
    problem.slot = static_cast<unsigned char>(slot);
    if (!member.isVirtual) {
      problem.kind = TableProblemKind::NotVirtual;
      ++from;
      return true;
    }
    // Decodes into workspace.need because member still refers to workspace.candidate. A
    // declaration that does not decode counts as a difference too, rather than passing unnoticed.
    if (Decode(ViewOf(kInterfaceCallbacks[slot].declared), workspace.need) != DecodeStatus::Decoded ||
        Compare(workspace.need, member).conflict != Conflict::None) {
      problem.kind = TableProblemKind::Differs;
      ++from;
      return true;
    }
  }
  return false;
}

// exports must be the list the problem was found in, since the problem carries only an index into
// it.
void WriteTableProblem(const ExportNames& exports, const TableProblem& problem, MatchWorkspace& workspace,
                       TextSink& sink) {
  switch (problem.kind) {
    case TableProblemKind::UnknownVirtual:
      sink.Write(
          "virtual in the host and no callback of the interface: the host's callback table differs from the "
          "module's, and every slot after it is off");
      return;
    case TableProblemKind::NotVirtual:
      sink.Write("not virtual in the host, where it is the interface's callback of slot ");
      sink.WriteNumber(problem.slot);
      sink.Write(": the host's callback table lacks it, and every slot after it is off");
      return;
    case TableProblemKind::Differs:
      break;
  }
  // Only Differs gets here, and its slot was set by the scan, so it is a valid index.
  const InterfaceCallback& callback = kInterfaceCallbacks[problem.slot];
  sink.Write("the interface's callback of slot ");
  sink.WriteNumber(problem.slot);
  sink.Write(" (");
  sink.Write(callback.declared);
  sink.Write(" in the module) differs: ");
  // The workspace may have been used for other names since the scan, so both names are decoded
  // afresh before Compare.
  if (Decode(exports.Name(problem.exportIndex), workspace.candidate) != DecodeStatus::Decoded ||
      Decode(ViewOf(callback.declared), workspace.need) != DecodeStatus::Decoded) {
    sink.Write("a name that cannot be decoded");
    return;
  }
  WriteConflict(Compare(workspace.need, workspace.candidate), workspace.need, workspace.candidate, sink);
  sink.Write(": the host would call that slot of the module's table with another call");
}

}  // namespace binding
