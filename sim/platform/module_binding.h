// What a module file says, before it is loaded, about how it binds to its host: which C++ ABI
// its vessel objects speak, and which host functions it needs, by name. The host reads it from
// the file so that a module it cannot serve is refused with a message instead of loaded half
// bound: Windows' loader under wine, for one, lets a missing import through until its first call.
// The file's tables are checked whole on the way: every count, terminator and offset.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "binding/equivalence.h"

/// The C++ ABI a module's vessel objects are laid out and called in: GCC's (the Itanium ABI, on
/// Linux and from MinGW-w64) or Microsoft's (the simulator's own on Windows). The two differ in
/// the callback table (Microsoft's has one destructor slot, GCC's two), in decorated names and
/// in how some values are returned.
enum class ModuleAbi : unsigned char { Gcc, Microsoft };

/// A host function the module marks as optional (section ".hostopt"), with what it does instead.
struct OptionalHostFunction {
  std::string name;     ///< as C++ writes it: "oapiGetGlobalVel", "VESSEL::DefSetStateEx"
  std::string instead;  ///< a sentence on what the module does where the host lacks it
};

struct ModuleBinding {
  ModuleAbi abi = ModuleAbi::Gcc;
  /// The executable (or DLL) the module names as the source of its host functions, as the file
  /// writes it; empty when it binds by name at load time or needs no host function at all.
  std::string importedFrom;
  /// Every host function the module needs, by its decorated name, in the file's order.
  std::vector<std::string> hostFunctions;
  /// Those of them the module does without (a module bound at load time only).
  std::vector<OptionalHostFunction> optionalFunctions;
  /// Whether the module binds its host functions itself, at load time, by the rules of
  /// binding/equivalence.h (a ".hostfns" list); otherwise the system's loader binds them by
  /// exact name.
  bool bindsAtLoad = false;
};

/// The binding of the module image (a whole file's bytes). An ELF image speaks GCC's ABI and is
/// bound by the platform's loader, which checks its imports itself: its list stays empty. A PE
/// image with a ".hostfns" section binds at load time to the names listed there, in Microsoft's
/// ABI. A PE image that imports functions from an executable speaks the ABI its decorated names
/// show ("_Z..." GCC's, "?..." Microsoft's). A PE image with neither needs no host function and
/// is taken as Microsoft's. Every PE image's import table is checked whole. On a malformed image,
/// problem says why and the result is empty.
ModuleBinding ReadModuleBinding(std::string_view image, std::string& problem);

/// The names a 32-bit PE image (a whole file's bytes: an executable or a DLL) exports by name, in
/// its export table's order. On an image that is not one, a 64-bit image, one without an export
/// table or one whose table is not whole, problem says why in a few words and the list is empty.
std::vector<std::string> ReadExportNames(std::string_view image, std::string& problem);

/// "GCC's C++ ABI" or "Microsoft's C++ ABI", for messages.
const char* AbiName(ModuleAbi abi);

/// One need of a module against a host's exports, as the module's start-up will take it.
struct NeedVerdict {
  std::string need;  ///< the decorated name
  binding::NeedKind kind = binding::NeedKind::Required;
  binding::Resolution resolution = binding::Resolution::Unbindable;
  /// "exact", "equivalent to <export> (<what differs>)", "optional, absent: <what the module
  /// does instead>", "default, absent: the module's own", or "missing: <why>".
  std::string text;
  /// Not a need's verdict but one on the host's callback table: need is then the host's export
  /// that makes the table differ from the interface's, and text says how.
  bool hostTable = false;
};

/// Each need of a module bound at load time (bindsAtLoad) against exports, by the same code and
/// rules as the module's own start-up; for a module bound by the system's loader, exact names
/// only. In the file's order. For a module bound at load time, then one verdict more for each
/// export of a virtual member of VESSEL or VESSEL2 that makes the host's callback table differ
/// from the interface's (binding/callback_table.h): its need is that export's name, its text
/// what differs, and it is unbindable.
std::vector<NeedVerdict> CheckBinding(const ModuleBinding& binding, const binding::ExportNames& exports);

/// Whether every need resolves: the module loads.
bool Loadable(const std::vector<NeedVerdict>& verdicts);
