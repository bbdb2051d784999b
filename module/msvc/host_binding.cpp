#include "module/msvc/host_binding.h"

#include <cassert>
#include <cstring>

#include "binding/callback_table.h"
#include "binding/equivalence.h"
#include "binding/loaded_exports.h"
#include "binding/module_lists.h"
#include "module/msvc/host_function_table.h"
#include "simulator_api/optional_functions.h"
#include "simulator_api/vessel_api.h"

// The optional host functions the module's code marks (simulator_api/optional_functions.h) lie
// between these two markers, which the linker sorts around them by section name.
#pragma section(".hostopt$a", read)
#pragma section(".hostopt$z", read)
__declspec(allocate(".hostopt$a")) extern "C" const char CorvaneOptionalFirst = 0;
__declspec(allocate(".hostopt$z")) extern "C" const char CorvaneOptionalLast = 0;

// The module's own neutral defaults for callbacks whose default the host does not export: each
// returns 0 in EDX:EAX (so false, zero or null for any integer-class result) and pops `bytes` of
// arguments, as a __thiscall or __stdcall callee of that many bytes must. One per multiple of 4
// up to kMaxNeutralPopBytes; __cdecl ones pop nothing.
#define CORVANE_NEUTRAL_STUB(bytes) \
  "_CorvaneNeutralPops" #bytes ":\n  xorl %eax, %eax\n  xorl %edx, %edx\n  retl $" #bytes "\n"
#define CORVANE_NEUTRAL_ENTRY(bytes) "  .long _CorvaneNeutralPops" #bytes "\n"
// clang-format off
__asm__(".text\n"
        CORVANE_NEUTRAL_STUB(0) CORVANE_NEUTRAL_STUB(4) CORVANE_NEUTRAL_STUB(8) CORVANE_NEUTRAL_STUB(12)
        CORVANE_NEUTRAL_STUB(16) CORVANE_NEUTRAL_STUB(20) CORVANE_NEUTRAL_STUB(24) CORVANE_NEUTRAL_STUB(28)
        CORVANE_NEUTRAL_STUB(32) CORVANE_NEUTRAL_STUB(36) CORVANE_NEUTRAL_STUB(40) CORVANE_NEUTRAL_STUB(44)
        CORVANE_NEUTRAL_STUB(48) CORVANE_NEUTRAL_STUB(52) CORVANE_NEUTRAL_STUB(56) CORVANE_NEUTRAL_STUB(60)
        CORVANE_NEUTRAL_STUB(64)
        ".section .rdata,\"dr\"\n  .p2align 2\n  .globl _CorvaneNeutralDefaults\n_CorvaneNeutralDefaults:\n"
        CORVANE_NEUTRAL_ENTRY(0) CORVANE_NEUTRAL_ENTRY(4) CORVANE_NEUTRAL_ENTRY(8) CORVANE_NEUTRAL_ENTRY(12)
        CORVANE_NEUTRAL_ENTRY(16) CORVANE_NEUTRAL_ENTRY(20) CORVANE_NEUTRAL_ENTRY(24) CORVANE_NEUTRAL_ENTRY(28)
        CORVANE_NEUTRAL_ENTRY(32) CORVANE_NEUTRAL_ENTRY(36) CORVANE_NEUTRAL_ENTRY(40) CORVANE_NEUTRAL_ENTRY(44)
        CORVANE_NEUTRAL_ENTRY(48) CORVANE_NEUTRAL_ENTRY(52) CORVANE_NEUTRAL_ENTRY(56) CORVANE_NEUTRAL_ENTRY(60)
        CORVANE_NEUTRAL_ENTRY(64));
// clang-format on
#undef CORVANE_NEUTRAL_STUB
#undef CORVANE_NEUTRAL_ENTRY
extern "C" void* const CorvaneNeutralDefaults[binding::kMaxNeutralPopBytes / 4 + 1];

namespace {

// The one default that is not neutral: a vessel created at run time takes its creator's record
// through clbkSetStateEx, whose default applies it. The module's own does the same where the
// host provides DefSetStateEx, which is outside the interface's list.
OAPI_OPTIONAL(VESSEL::DefSetStateEx,
              "where the host has no default of clbkSetStateEx either, a vessel created at run time does not take "
              "its creator's record");

class OwnDefaults : public VESSEL2 {
 public:
  OwnDefaults() = delete;
  /// Called in place of VESSEL2::clbkSetStateEx, on the vessel object itself.
  void ApplyCreationRecord(const void* status) {
    if (HostProvides(&VESSEL::DefSetStateEx)) {
      DefSetStateEx(status);
    }
  }
};

void* OwnDefaultFor(const binding::DecodedName& need) {
  unsigned bytes = 0;
  if (binding::QualifiedNameIs(need, binding::ViewOf("VESSEL2::clbkSetStateEx")) &&
      binding::NeutralDefaultPops(need, bytes) && bytes == 4) {
    void (OwnDefaults::*member)(const void*) = &OwnDefaults::ApplyCreationRecord;
    void* address = nullptr;
    std::memcpy(&address, &member, sizeof address);
    return address;
  }
  if (!binding::NeutralDefaultPops(need, bytes)) {
    return nullptr;
  }
  // One stub per multiple of 4 up to the most NeutralDefaultPops answers.
  assert(bytes % 4 == 0 && bytes <= binding::kMaxNeutralPopBytes);
  return CorvaneNeutralDefaults[bytes / 4];
}

binding::TextView OptionalSection() {
  const auto first = reinterpret_cast<ULONG_PTR>(&CorvaneOptionalFirst);
  const auto last = reinterpret_cast<ULONG_PTR>(&CorvaneOptionalLast);
  return binding::TextView{reinterpret_cast<const char*>(first), last - first};
}

bool ListedOptional(const binding::DecodedName& need) {
  const binding::TextView section = OptionalSection();
  std::size_t cursor = 0;
  binding::TextView name;
  binding::TextView instead;
  binding::ListProblem problem = binding::ListProblem::None;
  while (binding::NextOptional(section, cursor, name, instead, problem)) {
    if (binding::QualifiedNameIs(need, name)) {
      return true;
    }
  }
  return false;
}

// Room for the decoding and the message, which would not fit a stack frame without _chkstk.
binding::MatchWorkspace workspace;
char messageBuffer[8192];
char exportName[binding::kMaxNameLength + 2];

// The number of modules the provider search looks at: more than any process holds at load time.
constexpr DWORD kMaximumModules = 1024;

using EnumProcessModulesFunction = BOOL(WINAPI*)(HANDLE, HMODULE*, DWORD, LPDWORD);

// The system's own psapi.dll, by its full name: a bare name is searched for, in the working
// folder too on older Windows, where anyone may have left a DLL of that name. Null if the
// system folder's name does not fit.
HMODULE LoadSystemPsapi() {
  constexpr UINT kMostPath = 260;
  constexpr wchar_t kName[] = L"\\psapi.dll";
  wchar_t path[kMostPath + sizeof kName / sizeof kName[0]];
  const UINT length = GetSystemDirectoryW(path, kMostPath);
  if (length == 0 || length >= kMostPath) {
    return nullptr;
  }
  for (UINT i = 0; i < sizeof kName / sizeof kName[0]; ++i) {
    path[length + i] = kName[i];
  }
  return LoadLibraryW(path);
}

// EnumProcessModules: kernel32's K32EnumProcessModules from Windows 7 on, psapi.dll's before.
// Both are looked up here, not imported: a DLL that imports a function its Windows lacks does
// not load at all. psapi.dll stays loaded, as the system's loader would keep it for an import.
EnumProcessModulesFunction FindEnumProcessModules() {
  FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "K32EnumProcessModules");
  if (found == nullptr) {
    HMODULE psapi = LoadSystemPsapi();
    found = psapi != nullptr ? GetProcAddress(psapi, "EnumProcessModules") : nullptr;
  }
  return reinterpret_cast<EnumProcessModulesFunction>(reinterpret_cast<void*>(found));
}

bool HasCandidate(HMODULE module, binding::TextView need) {
  const binding::LoadedImageExports exports(module);
  const binding::Match match = binding::MatchNeed(need, exports, workspace);
  return match.candidateCount > 0;
}

// The loaded file that provides the host functions: the process's executable, or else the
// first loaded module with a candidate for firstRequired; the executable if none has one, so
// that the refusal names what it lacks.
HMODULE FindHostProvider(HINSTANCE self, binding::TextView firstRequired) {
  HMODULE executable = GetModuleHandleW(nullptr);
  if (firstRequired.size == 0 || HasCandidate(executable, firstRequired)) {
    return executable;
  }
  const EnumProcessModulesFunction enumerate = FindEnumProcessModules();
  static HMODULE modules[kMaximumModules];
  DWORD bytesNeeded = 0;
  if (enumerate == nullptr || enumerate(GetCurrentProcess(), modules, sizeof modules, &bytesNeeded) == FALSE) {
    return executable;
  }
  DWORD count = bytesNeeded / sizeof(HMODULE);
  if (count > kMaximumModules) {
    count = kMaximumModules;
  }
  for (DWORD i = 0; i < count; ++i) {
    if (modules[i] != self && modules[i] != executable && HasCandidate(modules[i], firstRequired)) {
      return modules[i];
    }
  }
  return executable;
}

// The first need that is neither optional nor a default callback: what a provider must have.
binding::TextView FirstRequiredNeed(const binding::NeedList& list) {
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < list.count; ++i) {
    const binding::TextView need = binding::NextNeed(list, cursor);
    if (binding::Decode(need, workspace.need) == binding::DecodeStatus::Decoded &&
        binding::KindOfNeed(workspace.need, ListedOptional(workspace.need)) == binding::NeedKind::Required) {
      return need;
    }
  }
  return binding::TextView{};
}

void Report(const char* text) { OutputDebugStringA(text); }

// The module's needs as a list of names, read in order from the checked list: each Name() call
// for the next index costs nothing more than the step to it.
class NeedNames final : public binding::ExportNames {
 public:
  explicit NeedNames(const binding::NeedList& list) : list_(list) {}
  std::size_t Count() const override { return list_.count; }
  binding::TextView Name(std::size_t index) const override {
    if (index < nextIndex_) {
      nextIndex_ = 0;
      cursor_ = 0;
    }
    binding::TextView name;
    while (nextIndex_ <= index) {
      name = binding::NextNeed(list_, cursor_);
      ++nextIndex_;
    }
    return name;
  }

 private:
  const binding::NeedList& list_;
  mutable std::size_t nextIndex_ = 0;
  mutable std::size_t cursor_ = 0;
};

}  // namespace

bool BindHostFunctions(HINSTANCE self) {
  binding::FixedText message(messageBuffer, sizeof messageBuffer);
  message.Write("Corvane: the module cannot bind to this host and refuses to load:\n");

  // The list the module was built with, checked whole first: a list damaged in the file would
  // otherwise bind part of the slots and leave others null for the first call to find. It is
  // read from the sections as a host reads them from the file (by name, in the section table),
  // so that the host's check of the file comes to the same verdict; the count that sizes the
  // slots is the one in ".hostcnt".
  binding::NeedList list;
  std::size_t problemIndex = 0;
  const binding::ListProblem problem = binding::ReadBuiltNeedList(
      binding::LoadedImageSection(self, ".hostfns"), binding::LoadedImageSection(self, ".hostcnt"), list, problemIndex);
  if (problem != binding::ListProblem::None || list.count != CorvaneHostFunctionCount) {
    message.Write("  its own list of host functions is damaged (");
    message.Write(problem != binding::ListProblem::None ? binding::DescribeListProblem(problem)
                                                        : "another count than it was built with");
    message.Write(")\n");
    Report(message.CString());
    return false;
  }
  if (list.count == 0) {
    return true;
  }

  HMODULE provider = FindHostProvider(self, FirstRequiredNeed(list));
  const binding::LoadedImageExports exports(provider);
  unsigned unbound = 0;
  std::size_t cursor = 0;
  for (std::size_t index = 0; index < list.count; ++index) {
    const binding::TextView need = binding::NextNeed(list, cursor);
    const binding::Match match = binding::MatchNeed(need, exports, workspace);
    const bool decoded = binding::Decode(need, workspace.need) == binding::DecodeStatus::Decoded;
    const binding::NeedKind kind =
        decoded ? binding::KindOfNeed(workspace.need, ListedOptional(workspace.need)) : binding::NeedKind::Required;
    void* address = nullptr;
    const binding::Resolution resolution = binding::Resolve(kind, match, workspace.need);
    switch (resolution) {
      case binding::Resolution::Bound: {
        // The export's own name, which GetProcAddress resolves (forwarded exports included).
        const binding::TextView exported = exports.Name(match.exportIndex);
        std::memcpy(exportName, exported.data, exported.size);
        exportName[exported.size] = '\0';
        address = reinterpret_cast<void*>(GetProcAddress(provider, exportName));
        break;
      }
      case binding::Resolution::OptionalAbsent:
        CorvaneHostFunctionAddresses[index] = nullptr;
        continue;
      case binding::Resolution::OwnDefault:
        address = OwnDefaultFor(workspace.need);
        break;
      case binding::Resolution::Unbindable:
        break;
    }
    if (address != nullptr || kind == binding::NeedKind::Optional) {
      CorvaneHostFunctionAddresses[index] = address;  // an optional one the loader cannot resolve: absent
      continue;
    }
    ++unbound;
    message.Write("  ");
    message.Write(need);
    message.Write(": ");
    if (resolution == binding::Resolution::Unbindable) {
      binding::WriteVerdict(need, match, exports, workspace, message);
      if (kind == binding::NeedKind::DefaultCallback && match.reason == binding::MissingReason::NoCandidate) {
        message.Write(", and the module has no default of its own for it: ");
        binding::Decode(need, workspace.need);
        binding::WriteWhyNoNeutralDefault(workspace.need, message);
      }
    } else if (resolution == binding::Resolution::OwnDefault) {
      message.Write("no export, and no default of the module's own");
    } else {
      message.Write("its export cannot be resolved");
    }
    message.Write("\n");
  }
  // The host's own virtual members of VESSEL and VESSEL2, which no need names but which decide
  // the table it calls the module's vessels through.
  const NeedNames needs(list);
  binding::TableProblem tableProblem;
  std::size_t from = 0;
  while (binding::NextTableProblem(exports, needs, from, workspace, tableProblem)) {
    ++unbound;
    message.Write("  ");
    message.Write(exports.Name(tableProblem.exportIndex));
    message.Write(": ");
    binding::WriteTableProblem(exports, tableProblem, workspace, message);
    message.Write("\n");
  }
  if (unbound == 0) {
    return true;
  }
  Report(message.CString());
  return false;
}
