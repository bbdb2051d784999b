// What a module file says, before it is loaded, about how it binds to its host: which C++ ABI
// its vessel objects speak, and which host functions it needs, by name. The host reads it from
// the file so that a module it cannot serve is refused with a message instead of loaded half
// bound: Windows' loader under wine, for one, lets a missing import through until its first call.
// The file's tables are checked whole on the way: every count, terminator and offset. A file is
// untrusted input: what is read from it is bounded (the counts below, and no name longer than the
// binding reads), names are viewed in the file's bytes rather than copied, and no table is read
// twice, so that any file is checked in little memory and time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binding/equivalence.h"
#include "sim/base/result.h"

/// Whether name is a file's name alone, with no folder ("world.dll", not "..\\world.dll"): how
/// the DLLs an import table or forwarder names are taken from the executable's folder.
bool IsPlainFileName(std::string_view name);

/// Bounds on a PE image's tables, far beyond any real file's: past them the image is refused.
/// Sections: as many as Windows' loader takes.
constexpr std::uint64_t kMaxSections = 96;
constexpr std::uint64_t kMaxImportedDlls = 4096;
/// Imported functions in all, over every DLL.
constexpr std::uint64_t kMaxImportedFunctions = 65536;
/// The bytes of the names of functions imported from an executable, which the binding keeps.
constexpr std::uint64_t kMaxImportedNameBytes = std::uint64_t{4} << 20;
/// Names and functions of an export table (its ordinals are 16-bit).
constexpr std::uint64_t kMaxExportedNames = 65536;
/// Exports that the needs of a module are compared with, in all (an export counts once for each
/// need whose name it starts as a candidate's must).
constexpr std::uint64_t kMaxComparedExports = std::uint64_t{1} << 18;
/// Forwarders followed from one export to the function that implements it.
constexpr unsigned kMaxForwarderChain = 16;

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
  /// A module bound by the system's loader: each import's hint, the index of its name in the
  /// executable's table where the linker found it, which the loader tries before its search.
  std::vector<std::uint32_t> hostFunctionHints;
  /// Every DLL or executable the image imports from, in its import table's order.
  std::vector<std::string> importedFiles;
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
/// is taken as Microsoft's. Every PE image's import table is checked whole; a malformed image's
/// problem says why. The headers are read by binding/pe_headers.h, each table found through the
/// sections' data in the file.
[[nodiscard]] Result<ModuleBinding> ReadModuleBinding(std::string_view image);

/// A 32-bit PE image's export table, as Windows' loader reads it. Its views are into the image,
/// valid while the image's bytes are.
struct ExportTable {
  /// The names exported, in the table's order, each at most binding::kMaxNameLength + 1
  /// characters (which no decoding accepts): a longer one is read no further.
  std::vector<std::string_view> names;
  /// For each name, the index of its function (its ordinal less the base).
  std::vector<std::uint32_t> functionOf;
  /// Whether the names are in the order Windows' loader searches them in.
  bool namesInOrder = true;
  /// For each function: whether it has an address at all, and where it is forwarded, "DLL.name"
  /// or "DLL.#ordinal" (empty for one in the image itself).
  std::vector<bool> hasAddress;
  std::vector<std::string_view> forwarders;
  std::uint32_t ordinalBase = 0;
};

/// The export table of a 32-bit PE image (a whole file's bytes: an executable or a DLL). On an
/// image that is not one, a 64-bit image, one without an export table or one whose table is not
/// whole or exceeds the bounds above, the problem says why in a few words.
[[nodiscard]] Result<ExportTable> ReadExportTable(std::string_view image);

/// An export table's names as the binding reads them.
class ExportNameViews final : public binding::ExportNames {
 public:
  explicit ExportNameViews(const std::vector<std::string_view>& names) : names_(names) {}
  std::size_t Count() const override { return names_.size(); }
  binding::TextView Name(std::size_t index) const override { return {names_[index].data(), names_[index].size()}; }

 private:
  const std::vector<std::string_view>& names_;
};

/// Resolves exports as Windows' loader does: a name by its hint, then by the loader's binary
/// search (binding::LoaderNameSearch), so that a table out of order misses as it does there; a
/// forwarded export in the DLL it names, found beside the executable (or, on Windows, in the
/// system's folder), itself read with the bounds above. Each DLL is read once.
class LoaderResolver {
 public:
  /// folder: the executable's, where the loader looks for the DLLs that forwarders name first;
  /// empty to read no file (every forwarder then cannot be followed).
  explicit LoaderResolver(std::filesystem::path folder) : folder_(std::move(folder)) {}

  /// Where the loader's resolution of an export ends.
  struct Target {
    /// Whether the loader finds the name with an address behind it, else why not: "the export
    /// names are not in order, and Windows' loader's search misses it", "forwarded to
    /// MISSING.Function, and MISSING.dll is not beside the executable". A field beside the
    /// others rather than a Result of them: a resolution that fails still says where it ended.
    Status resolved;
    /// The last forwarder followed ("DLL.name", "DLL.#ordinal"); empty for an export in the
    /// table itself.
    std::string forwarder;
    /// The name of the export the forwarders lead to, whose function the loader binds: the
    /// forwarder's, or for one by number the target DLL's name of that function; none for a
    /// function of that number without a name.
    std::optional<std::string> finalName;
    /// The forwarders lead to a DLL this host cannot see (a system DLL, on Linux): what the
    /// loader binds is not known, so the need cannot be taken as bound nor as absent.
    bool unseen = false;
  };

  Target Resolve(const ExportTable& table, std::string_view name, std::optional<std::uint32_t> hint);

 private:
  struct ReadDll {
    std::string image;
    ExportTable table;
    Status readable;      ///< whether its forwarders can be followed, else why not
    bool unseen = false;  ///< not beside the executable, where on Windows the system's folder may hold it
    /// For each function, the index of its first name in the table; kNoName for one without.
    std::vector<std::uint32_t> nameOfFunction;
  };
  static constexpr std::uint32_t kNoName = 0xFFFFFFFF;
  Status ResolveFunction(const ExportTable& table, std::uint32_t function, unsigned depth, Target& target);
  Status ResolveName(const ExportTable& table, std::string_view name, std::optional<std::uint32_t> hint, unsigned depth,
                     Target& target);
  Status Follow(std::string_view forwarder, unsigned depth, Target& target);
  const ReadDll& Dll(const std::string& fileName);

  std::filesystem::path folder_;
  std::map<std::string, ReadDll> dlls_;  ///< by file name in lower case
};

/// "GCC's C++ ABI" or "Microsoft's C++ ABI", for messages.
const char* AbiName(ModuleAbi abi);

/// One need of a module against a host's exports, as the module's start-up will take it.
struct NeedVerdict {
  std::string need;  ///< the decorated name
  binding::NeedKind kind = binding::NeedKind::Required;
  binding::Resolution resolution = binding::Resolution::Unbindable;
  /// Bound: the export's index in the exports checked against.
  std::size_t exportIndex = binding::kNoExport;
  /// Exports of the need's qualified name (binding::Match::candidateCount).
  std::size_t candidateCount = 0;
  /// "exact", "equivalent to <export> (<what differs>)", "optional, absent: <what the module
  /// does instead>", "default, absent: the module's own", or "missing: <why>".
  std::string text;
  /// Not a need's verdict but one on the host's callback table: need is then the host's export
  /// that makes the table differ from the interface's, and text says how.
  bool hostTable = false;
};

/// Each need of a module bound at load time (bindsAtLoad) against exports, by the same code and
/// rules as the module's own start-up; for a module bound by the system's loader, exact names
/// only. In the file's order. The exports are indexed by name once, and each need compared with
/// those that start as its candidates must; past kMaxComparedExports in all, the needs not yet
/// compared are missing, saying so. For a module bound at load time, then one verdict more for
/// each export of a virtual member of VESSEL or VESSEL2 that makes the host's callback table
/// differ from the interface's (binding/callback_table.h): its need is that export's name, its
/// text what differs, and it is unbindable.
std::vector<NeedVerdict> CheckBinding(const ModuleBinding& binding, const binding::ExportNames& exports);
/// The same for the exports of a file a user names, which may hold any number: past
/// kMaxComparedExports in all, the problem says so.
[[nodiscard]] Result<std::vector<NeedVerdict>> CheckBindingAgainstFile(const ModuleBinding& binding,
                                                                       const binding::ExportNames& exports);

/// Takes the loader's part in verdicts: a need bound to an export that Windows' loader cannot
/// resolve (resolver, in table, whose names exports are) becomes missing, or optional and absent
/// for an optional one, saying why. One forwarded elsewhere is judged by the export the
/// forwarders lead to, whose function the loader binds: its name against the need by the same
/// rules (exact, equivalent, or missing, saying why), and missing where a forwarder by number
/// leads to a function without a name.
void ApplyLoaderResolution(std::vector<NeedVerdict>& verdicts, const ModuleBinding& binding, const ExportTable& table,
                           LoaderResolver& resolver);

/// Whether every need resolves: the module loads.
bool Loadable(const std::vector<NeedVerdict>& verdicts);
