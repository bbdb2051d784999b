#include "sim/platform/crash_report.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

#include "sim/base/diagnostics.h"
#include "sim/platform/fault_names.h"
#include "sim/platform/utf8_names.h"

#if defined(_WIN32)
#include <windows.h>

#include "binding/pe_headers.h"
#else
#include <dlfcn.h>
#include <link.h>
#include <ucontext.h>
#include <unistd.h>

#include "sim/platform/signal_stack.h"
#endif

namespace {

// The code of the loaded modules, as address ranges a crash handler can search without a call:
// filled and cleared on the simulation's thread, read by a handler that interrupts it.
struct CodeRange {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
  void* module = nullptr;  ///< the loader's handle; null = a free entry
  char name[200] = {};     ///< the file as the host names it, in the form of every message line
};
constexpr std::size_t kMostRanges = 64;
CodeRange ranges[kMostRanges];

// Writes the name of file, in the form of every message line, into line, for a handler that may
// not format anything.
template <std::size_t Size>
void WriteName(char (&line)[Size], const std::filesystem::path& file) {
  const std::string name = MessageLine("", Utf8Name(file), Size - 1);
  std::memcpy(line, name.c_str(), name.size() + 1);
}

void AddRange(void* module, std::uintptr_t begin, std::uintptr_t end, const std::filesystem::path& file) {
  for (CodeRange& range : ranges) {
    if (range.module != nullptr) {
      continue;
    }
    WriteName(range.name, file);
    range.begin = begin;
    range.end = end;
    range.module = module;
    return;
  }
}

// The module being loaded, if one is: its name is set before the flag.
char loadingName[200] = {};
volatile std::sig_atomic_t loading = 0;

// Whose code a crash was in: the module whose code holds the fault's address, with no entry;
// else the module the host is calling, with the entry it calls; else the module being loaded.
struct Culprit {
  const char* module = nullptr;
  const char* entry = nullptr;
};

Culprit CulpritAt(std::uintptr_t address) {
  for (const CodeRange& range : ranges) {
    if (range.module != nullptr && address >= range.begin && address < range.end) {
      return {range.name, nullptr};
    }
  }
  // Code of no module known: a library's (the C library's abort), none at all (a call through
  // a null pointer), the loader's, or that of the module it is loading.
  if (const ModuleCall* call = moduleCallUnderway.load(std::memory_order_relaxed);
      call != nullptr && call->module != nullptr) {
    return {call->module->line, call->entry};
  }
  return {loading != 0 ? loadingName : nullptr, nullptr};
}

// Appends text to the line being built in a fixed buffer, as far as it fits.
void Append(char* line, std::size_t size, std::size_t& length, const char* text) {
  while (*text != '\0' && length + 1 < size) {
    line[length++] = *text++;
  }
  line[length] = '\0';
}

// "corvane-sim: error: crashed (FAULT) in the module FILE[, in its ENTRY]\n" in line; its length.
std::size_t CrashLine(char* line, std::size_t size, const char* fault, const Culprit& culprit) {
  std::size_t length = 0;
  Append(line, size, length, "corvane-sim: error: crashed (");
  Append(line, size, length, fault);
  Append(line, size, length, ")");
  if (culprit.module != nullptr) {
    Append(line, size, length, " in the module ");
    Append(line, size, length, culprit.module);
    if (culprit.entry != nullptr) {
      Append(line, size, length, ", in its ");
      Append(line, size, length, culprit.entry);
    }
  }
  Append(line, size, length, "\n");
  return length;
}

// The terminate handler the runtime had: it takes an end that no module call explains.
std::terminate_handler previousTerminate = nullptr;

// Writes text whole to the error stream, from a handler that may not allocate.
void WriteError(const char* text, std::size_t length);

// The host's own end after a terminate it wrote the line of: exit status 1.
[[noreturn]] void EndAfterTerminate();

// An exception ended the process (thrown out of a destructor, which lets none out, or through
// a frame of no handler): in a call into a module, the module's.
[[noreturn]] void ReportTerminate() {
  const ModuleCall* call = moduleCallUnderway.load(std::memory_order_relaxed);
  if (call == nullptr || call->module == nullptr) {
    if (previousTerminate != nullptr) {
      previousTerminate();
    }
    std::abort();
  }
  const std::string line =
      MessageLine("corvane-sim: error: ", EscapedExceptionMessage(*call, std::current_exception())) + "\n";
  WriteError(line.c_str(), line.size());
  EndAfterTerminate();
}

}  // namespace

std::atomic<const ModuleCall*> moduleCallUnderway{nullptr};

ReportedModule::ReportedModule(const std::filesystem::path& file) : file(file) { WriteName(line, file); }

std::string EscapedExceptionMessage(const ModuleCall& call, const std::exception_ptr& escaped) {
  std::string text;
  try {
    if (escaped) {
      std::rethrow_exception(escaped);
    }
    text = "an exception of no known kind";
  } catch (const std::exception& exception) {
    text = exception.what();
  } catch (...) {
    text = "an exception of no known kind";
  }
  return "the module " + (call.module != nullptr ? Utf8Name(call.module->file) : std::string("?")) +
         " let an exception out of its " + (call.entry != nullptr ? call.entry : "code") + ": " + text;
}

void NoteModuleLoading(const std::filesystem::path& file) {
  loading = 0;
  WriteName(loadingName, file);
  loading = 1;
}

void ForgetModuleLoading() { loading = 0; }

void ForgetModuleCode(void* handle) {
  for (CodeRange& range : ranges) {
    if (range.module == handle) {
      range.module = nullptr;
    }
  }
}

#if defined(_WIN32)

namespace {

LONG WINAPI ReportUnhandledException(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
  const DWORD code = record.ExceptionCode;
  char fault[200];
  ExceptionText(code, fault, sizeof fault);
  constexpr DWORD kWineStub = 0x80000100;
  if (code == kWineStub && record.NumberParameters >= 2 && record.ExceptionInformation[0] != 0 &&
      record.ExceptionInformation[1] != 0) {
    // wine raises it with the library's name and the function's.
    std::size_t length = std::strlen(fault);
    Append(fault, sizeof fault, length, ": ");
    Append(fault, sizeof fault, length, reinterpret_cast<const char*>(record.ExceptionInformation[0]));
    Append(fault, sizeof fault, length, ".");
    Append(fault, sizeof fault, length, reinterpret_cast<const char*>(record.ExceptionInformation[1]));
    Append(fault, sizeof fault, length, ", which wine does not implement");
  }
  char line[400];
  const std::size_t length =
      CrashLine(line, sizeof line, fault, CulpritAt(reinterpret_cast<std::uintptr_t>(record.ExceptionAddress)));
  WriteError(line, length);
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

// The C runtime's abort, which the module's copy of a static C++ runtime calls as well (one
// C runtime DLL serves them all): in the module the host is calling, if it calls one.
extern "C" void ReportAbort(int /*signal*/) {
  char line[400];
  const std::size_t length = CrashLine(line, sizeof line, "SIGABRT", CulpritAt(0));
  WriteError(line, length);
  constexpr UINT kAbortStatus = 3;  // the C runtime's own for abort
  TerminateProcess(GetCurrentProcess(), kAbortStatus);
}

// Before any frame's handler: an exception that no frame's handler can be trusted with ends the
// process with its line at once: a jump to where no code of any image is (a call through a null
// or wild pointer), which comes from code as broken as the chain of handlers on its stack may
// be. Followed, a corrupt chain makes exception after exception until the stack is gone, and the
// process ends without a word.
LONG WINAPI ReportHopelessException(EXCEPTION_POINTERS* exception) {
  const DWORD code = exception->ExceptionRecord->ExceptionCode;
  if (code != EXCEPTION_ACCESS_VIOLATION && code != EXCEPTION_ILLEGAL_INSTRUCTION) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  const void* address = exception->ExceptionRecord->ExceptionAddress;
  HMODULE image = nullptr;
  const bool inAnImage = address != nullptr && GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                                      GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                                                  static_cast<LPCWSTR>(address), &image) != 0;
  return inAnImage ? EXCEPTION_CONTINUE_SEARCH : ReportUnhandledException(exception);
}

void WriteError(const char* text, std::size_t length) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length), &written, nullptr);
}

void EndAfterTerminate() {
  // The outputs' temporaries are marked for deletion: they go with the process.
  TerminateProcess(GetCurrentProcess(), 1);
  std::abort();
}

}  // namespace

void ReportCrashes() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(ReportUnhandledException);
  AddVectoredExceptionHandler(0, ReportHopelessException);
  std::signal(SIGABRT, ReportAbort);
  previousTerminate = std::set_terminate(ReportTerminate);
}

void NoteModuleCode(void* handle, const std::filesystem::path& file) {
  // The image as mapped, as long as its optional header says.
  const auto begin = reinterpret_cast<std::uintptr_t>(handle);
  AddRange(handle, begin, begin + binding::MappedImageBytes(handle).Size(), file);
}

#else

namespace {

// The signals a return from the handler would not meet again: SIGTRAP and SIGSYS are raised
// after their instruction, and a return would run on past it.
bool EndsOnlyIfRaisedAgain(int signal, const siginfo_t* information) {
  return signal == SIGABRT || signal == SIGTRAP || signal == SIGSYS || information == nullptr ||
         information->si_code <= 0;
}
struct sigaction previousActions[std::size(kFaultSignals)];

// Set once the terminate handler wrote its line, before the abort that ends the process.
volatile std::sig_atomic_t terminateReported = 0;

std::uintptr_t FaultingInstruction(void* context) {
  const auto* machine = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<std::uintptr_t>(machine->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(machine->uc_mcontext.pc);
#else
  (void)machine;
  return 0;
#endif
}

extern "C" void ReportCrash(int signal, siginfo_t* information, void* context) {
  const char* const known = SignalName(signal);
  const char* const name = known != nullptr ? known : "a signal";
  char line[400];
  std::size_t length = 0;
  if (information != nullptr && information->si_code <= 0 && information->si_pid != getpid()) {
    // Sent by another process (kill -BUS): no crash, and no module's fault.
    Append(line, sizeof line, length, "corvane-sim: error: ended by ");
    Append(line, sizeof line, length, name);
    Append(line, sizeof line, length, ", sent by another process\n");
  } else if (signal == SIGABRT && terminateReported != 0) {
    // The abort of a terminate whose line is written; the outputs' handler, if any, ran first.
    _exit(1);
  } else {
    length = CrashLine(line, sizeof line, name, CulpritAt(FaultingInstruction(context)));
  }
  WriteError(line, length);
  // The action there was before, the default end or a sanitizer's report, takes the signal
  // next: raised again, or met again when the faulting instruction runs once more.
  for (std::size_t i = 0; i < std::size(kFaultSignals); ++i) {
    if (kFaultSignals[i] == signal) {
      sigaction(signal, &previousActions[i], nullptr);
    }
  }
  if (EndsOnlyIfRaisedAgain(signal, information)) {
    raise(signal);
  }
}

struct Segments {
  std::uintptr_t base;
  void* module;
  const std::filesystem::path* file;
};

int NoteSegments(dl_phdr_info* information, std::size_t /*size*/, void* data) {
  const auto* wanted = static_cast<const Segments*>(data);
  if (information->dlpi_addr != wanted->base) {
    return 0;
  }
  for (ElfW(Half) i = 0; i < information->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = information->dlpi_phdr[i];
    if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X) != 0) {
      const std::uintptr_t begin = information->dlpi_addr + segment.p_vaddr;
      AddRange(wanted->module, begin, begin + segment.p_memsz, *wanted->file);
    }
  }
  return 1;
}

void WriteError(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = write(STDERR_FILENO, text, length);
    if (written <= 0) {
      return;
    }
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

void EndAfterTerminate() {
  // Through SIGABRT, so that the outputs' handler removes their temporaries on the way; the
  // crash handler then ends the process with exit status 1.
  terminateReported = 1;
  raise(SIGABRT);
  _exit(1);
}

}  // namespace

void ReportCrashes() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    EnsureSignalStack();
    for (std::size_t i = 0; i < std::size(kFaultSignals); ++i) {
      struct sigaction action {};
      action.sa_sigaction = ReportCrash;
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      // A second signal waits until the line is written and the fault's own end is under way.
      sigfillset(&action.sa_mask);
      sigaction(kFaultSignals[i], &action, &previousActions[i]);
    }
    previousTerminate = std::set_terminate(ReportTerminate);
  });
}

void NoteModuleCode(void* handle, const std::filesystem::path& file) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
    return;
  }
  Segments wanted{map->l_addr, handle, &file};
  dl_iterate_phdr(NoteSegments, &wanted);
}

#endif
