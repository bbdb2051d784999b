// The host's side of the callback table, as far as its exports show it. A module's vessel object
// carries the table the module was built with, and the host calls into it by slot: a host whose
// VESSEL or VESSEL2 declares one more virtual member, or a callback in another calling
// convention, calls every slot after it wrongly, and no need of the module's names it (the
// module never binds a callback it serves itself). So every virtual member of VESSEL and VESSEL2
// that the host exports is checked against the interface's list of callbacks, served or not:
//
//  - a virtual member that is not a destructor and not one of the callbacks is refused (the
//    interface's VESSEL has no virtual member but its destructor);
//  - a callback's export must be virtual and make the call of the interface's declaration by
//    the rules of binding/equivalence.h (its calling convention above all);
//  - an export of a name one of the module's own needs has is left to that need's verdict.
//
// The list follows VESSEL2_CALLBACKS of simulator_api/vessel_api.h, slot by slot, and a test
// holds the two together (tests/callback_table_test.cpp); it lives here so that the module's
// start-up and the host's check, which uses nothing of the interface, run the same code.
#pragma once

#include <cstddef>

#include "binding/equivalence.h"
#include "binding/text.h"

namespace binding {

struct InterfaceCallback {
  /// The callback as the module declares it, decorated: "?AfterStep@VESSEL2@@UAEXNNN@Z".
  const char* declared;
  /// The name a host's declarations written from the interface's description give it, where
  /// the module's own declarations name it after what the module does with it; else null.
  const char* otherName;
};

constexpr std::size_t kInterfaceCallbackCount = 28;
/// In slot order.
extern const InterfaceCallback kInterfaceCallbacks[kInterfaceCallbackCount];

enum class TableProblemKind : unsigned char {
  UnknownVirtual,  ///< a virtual member the interface's VESSEL and VESSEL2 do not have
  NotVirtual,      ///< a callback's name, exported as a member that is not virtual
  Differs,         ///< a callback whose call differs from the interface's declaration
};

struct TableProblem {
  std::size_t exportIndex = kNoExport;
  TableProblemKind kind = TableProblemKind::UnknownVirtual;
  unsigned char slot = 0;  ///< NotVirtual, Differs: the callback's slot
};

/// The next export from `from` on whose member of VESSEL or VESSEL2 differs from the interface's
/// callback table, in problem; from moves past it. False when there is none. needs are the
/// module's own needs: an export one of them names by its qualified name is not looked at here.
[[nodiscard]] bool NextTableProblem(const ExportNames& exports, const ExportNames& needs, std::size_t& from,
                                    MatchWorkspace& workspace, TableProblem& problem);

/// What the problem is, in one clause: "virtual in the host and no callback of the interface:
/// the host's callback table differs from the module's, and every slot after it is off".
void WriteTableProblem(const ExportNames& exports, const TableProblem& problem, MatchWorkspace& workspace,
                       TextSink& sink);

}  // namespace binding
