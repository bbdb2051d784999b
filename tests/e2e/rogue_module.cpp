// A vessel module of class "Rogue" that breaks the host's rules on purpose, one way per vessel,
// chosen by the line "MISBEHAVE how" of the vessel's scenario block. The strict host must stop
// each run with an error naming the call, and never crash. Without MISBEHAVE the vessel is
// harmless, which shows that the checks do not fire on calls that are allowed.
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <thread>

#if defined(_WIN32)
#include <direct.h>
#define chdir _chdir
#else
#include <unistd.h>
#endif

#include "simulator_api/loader.h"
#include "simulator_api/module_exports.h"
#include "simulator_api/oapi.h"
#include "simulator_api/vessel_api.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

enum class Misbehaviour {
  None,
  CallAfterExit,      ///< keeps its object past ovcExit and calls a VESSEL method at unload
  CallFromThread,     ///< calls the host from a thread of its own after each step
  ForeignHandle,      ///< binds a VESSEL to an address the host never gave out
  BodyHandle,         ///< binds a VESSEL to a celestial body's handle
  NonFiniteRotation,  ///< sets a rotation matrix full of NaN
  CreateAfterExit,    ///< creates a vessel while the module is being unloaded
  UnsavableName,      ///< creates vessels whose names a scenario cannot hold, after each step
  ChangeFolder,       ///< moves the process into the folder "elsewhere" after its first step
  // Ends the process in the middle of the flight, after its second step, as a faulty module can:
  Exit,           ///< by _exit, which runs no exit handler
  Trap,           ///< by a trap instruction
  Breakpoint,     ///< by a breakpoint instruction (int3), as a debugger's break left in does
  Crash,          ///< by a write to memory no process has
  StackOverflow,  ///< by a recursion without end
  Abort,          ///< by abort(), whose fault is in the C library's code
  NullCall,       ///< by a call through a null function pointer, which jumps to no code
  // Lets an exception out of its after-step callback, after its second step:
  Throw,         ///< a std::runtime_error, "boom"
  ThrowUnknown,  ///< an int, of no kind the host knows
  // Throws in its vessel's destructor, which lets no exception out: the runtime's terminate.
  ThrowInDestructor,
  ThrowAtUnload,  ///< the same in the destructor of an object of the module's, run when it is unloaded
  WineStub,       ///< calls a function that wine exports but does not implement (Windows only)
};

struct MisbehaviourName {
  const char* name;
  Misbehaviour how;
};

constexpr MisbehaviourName kMisbehaviours[] = {
    {"call-after-exit", Misbehaviour::CallAfterExit},
    {"call-from-thread", Misbehaviour::CallFromThread},
    {"foreign-handle", Misbehaviour::ForeignHandle},
    {"body-handle", Misbehaviour::BodyHandle},
    {"non-finite-rotation", Misbehaviour::NonFiniteRotation},
    {"create-after-exit", Misbehaviour::CreateAfterExit},
    {"unsavable-name", Misbehaviour::UnsavableName},
    {"change-folder", Misbehaviour::ChangeFolder},
    {"exit", Misbehaviour::Exit},
    {"trap", Misbehaviour::Trap},
    {"breakpoint", Misbehaviour::Breakpoint},
    {"crash", Misbehaviour::Crash},
    {"stack-overflow", Misbehaviour::StackOverflow},
    {"abort", Misbehaviour::Abort},
    {"null-call", Misbehaviour::NullCall},
    {"throw", Misbehaviour::Throw},
    {"throw-unknown", Misbehaviour::ThrowUnknown},
    {"throw-in-destructor", Misbehaviour::ThrowInDestructor},
    {"throw-at-unload", Misbehaviour::ThrowAtUnload},
    {"wine-stub", Misbehaviour::WineStub},
};

// Throws, where the compiler cannot see that a destructor calling it always ends the process.
void ThrowFromDestructor(const char* what) { throw std::runtime_error(what); }

// Where a recursion would end, far beyond any stack; volatile, so that no compiler folds it away.
volatile unsigned long recursionEnd = ~0UL;

unsigned long Recurse(unsigned long depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == recursionEnd) {
    return depth;
  }
  return Recurse(depth + 1) + static_cast<unsigned long>(frame[0]);
}

// Ends the process the way how says, for the misbehaviours that do.
void EndTheProcess(Misbehaviour how) {
  switch (how) {
    case Misbehaviour::Exit:
      std::_Exit(3);
    case Misbehaviour::Trap:
      __builtin_trap();
    case Misbehaviour::Breakpoint:
#if defined(__i386__) || defined(__x86_64__)
      __asm__ volatile("int3");
#elif defined(__aarch64__)
      __asm__ volatile("brk #0");
#endif
      break;
    case Misbehaviour::Crash: {
      // The last page of the address space, which no process has mapped; wine serves a write
      // to the first pages (DOS memory) instead of faulting.
      int* volatile nowhere = reinterpret_cast<int*>(~std::uintptr_t{0} - 4095);  // NOLINT(performance-no-int-to-ptr)
      *nowhere = 1;
      break;
    }
    case Misbehaviour::StackOverflow:
      Recurse(0);
      break;
    case Misbehaviour::Abort:
      std::abort();
    case Misbehaviour::NullCall: {
      void (*volatile nothing)() = nullptr;
      nothing();  // NOLINT(clang-analyzer-core.CallAndMessage): the fault asked for
      break;
    }
    case Misbehaviour::Throw:
      throw std::runtime_error("boom");
    case Misbehaviour::ThrowUnknown:
      throw 42;
    case Misbehaviour::WineStub: {
#if defined(_WIN32)
      // A function of the old DOS machines, which wine lists and raises an exception for.
      using Stub = void(WINAPI*)();
      if (auto stub = reinterpret_cast<Stub>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateVirtualBuffer"))) {
        stub();
      }
#endif
      break;
    }
    default:
      break;
  }
}

class RogueVessel : public VESSEL2 {
 public:
  using VESSEL2::VESSEL2;
  RogueVessel(const RogueVessel&) = delete;
  RogueVessel& operator=(const RogueVessel&) = delete;
  // NOLINTNEXTLINE(bugprone-exception-escape): the terminate asked for
  ~RogueVessel() override {
    if (how == Misbehaviour::ThrowInDestructor) {
      ThrowFromDestructor("boom in the destructor");
    }
  }

  void LoadState(FILEHANDLE scn, void* status) override;
  void AfterStep(double simt, double simdt, double mjd) override;

  Misbehaviour how = Misbehaviour::None;
  int steps = 0;  ///< after-step callbacks so far
};

// An object of the module's own, destroyed when the module is unloaded.
struct UnloadTimeObject {
  UnloadTimeObject() = default;
  UnloadTimeObject(const UnloadTimeObject&) = delete;
  UnloadTimeObject& operator=(const UnloadTimeObject&) = delete;
  // NOLINTNEXTLINE(bugprone-exception-escape): the terminate asked for
  ~UnloadTimeObject() {
    if (throws) {
      ThrowFromDestructor("boom at unload");
    }
  }
  bool throws = false;
};
UnloadTimeObject unloadTimeObject;  // NOLINT(cert-err58-cpp): its constructor throws nothing

RogueVessel* keptPastExit = nullptr;  // CallAfterExit: the object ovcExit did not delete
bool createWhenUnloaded = false;      // CreateAfterExit

void RogueVessel::LoadState(FILEHANDLE scn, void* status) {
  constexpr char kPrefix[] = "MISBEHAVE ";
  char* line = nullptr;
  while (oapiReadScenario_nextline(scn, line)) {
    if (std::strncmp(line, kPrefix, sizeof kPrefix - 1) != 0) {
      ParseScenarioLineEx(line, status);
      continue;
    }
    for (const MisbehaviourName& entry : kMisbehaviours) {
      if (std::strcmp(line + sizeof kPrefix - 1, entry.name) == 0) {
        how = entry.how;
      }
    }
  }
  createWhenUnloaded = createWhenUnloaded || how == Misbehaviour::CreateAfterExit;
  unloadTimeObject.throws = unloadTimeObject.throws || how == Misbehaviour::ThrowAtUnload;
}

void RogueVessel::AfterStep(double /*simt*/, double /*simdt*/, double /*mjd*/) {
  if (++steps == 2) {
    EndTheProcess(how);
  }
  switch (how) {
    case Misbehaviour::CallFromThread: {
      std::thread other([] { oapiGetObjectByName("Sun"); });
      other.join();
      break;
    }
    case Misbehaviour::ForeignHandle: {
      static int notAVessel = 0;
      const VESSEL stray(&notAVessel);
      stray.SetSize(1.0);
      break;
    }
    case Misbehaviour::BodyHandle: {
      const VESSEL sun(oapiGetObjectByName("Sun"));
      sun.SetEmptyMass(1.0);
      break;
    }
    case Misbehaviour::UnsavableName: {
      VESSELSTATUS2 status{};
      status.version = 2;
      for (const char* name : {"Two words", "Com,ma", "Co:lon", "Esc\x1b[2J", ""}) {
        oapiCreateVesselEx(name, "Rogue", &status);
      }
      oapiCreateVesselEx("Fine", "Rogue Class", &status);
      break;
    }
    case Misbehaviour::ChangeFolder:
      if (steps == 1 && chdir("elsewhere") != 0) {
        std::abort();
      }
      break;
    case Misbehaviour::NonFiniteRotation: {
      const double nan = std::nan("");
      SetRotationMatrix(MATRIX3{nan, nan, nan, nan, nan, nan, nan, nan, nan});
      break;
    }
    default:
      break;
  }
}

bool Asked(const char* asked, const char* way) { return asked != nullptr && std::strcmp(asked, way) == 0; }

const char* Setting(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr ? value : "";
}

// Whether this is the first load of the module since the file CORVANE_E2E_ROGUE_MARK was
// removed (the load in the host's checking process; the host's own comes second), which it
// notes there.
bool FirstLoad() {
  const char* mark = Setting("CORVANE_E2E_ROGUE_MARK");
  if (std::FILE* seen = std::fopen(mark, "r")) {
    std::fclose(seen);
    return false;
  }
  if (std::FILE* noted = std::fopen(mark, "w")) {
    std::fclose(noted);
  }
  return true;
}

void WriteToErrorStream(const char* text) {
#if defined(_WIN32)
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
#else
  if (write(STDERR_FILENO, text, std::strlen(text)) < 0) {
    std::_Exit(4);
  }
#endif
}

#if !defined(_WIN32)
// Notes this process's number in the file CORVANE_E2E_ROGUE_PIDS, one a line.
void NoteProcess(long number) {
  if (std::FILE* pids = std::fopen(Setting("CORVANE_E2E_ROGUE_PIDS"), "a")) {
    std::fprintf(pids, "%ld\n", number);
    std::fclose(pids);
  }
}
#endif

// A module whose load-time code does what no module should, as a faulty or hostile one can: the
// environment variable CORVANE_E2E_ROGUE_LOAD names the way (the ends of the process as
// MISBEHAVE names them, and those below).
void MisbehaveAtLoadIfAsked() {
  const char* asked = std::getenv("CORVANE_E2E_ROGUE_LOAD");
  for (const MisbehaviourName& entry : kMisbehaviours) {
    if (Asked(asked, entry.name)) {
      EndTheProcess(entry.how);
    }
  }
  if (Asked(asked, "abort")) {
    std::abort();
  }
  if (Asked(asked, "forge")) {
    // The form of what the checking process says on its channel, with a nonce made up, on the
    // error stream and (Linux) on the channel itself, whose descriptor the process's command
    // line shows; then what it once wrote to the shared error stream when its load had returned,
    // last; then a good exit.
    constexpr char kMadeUp[] = "corvane-sim load check 00000000000000000000000000000000: loaded";
    WriteToErrorStream(kMadeUp);
#if !defined(_WIN32)
    if (write(4, kMadeUp, sizeof kMadeUp - 1) < 0) {
      std::_Exit(4);
    }
#endif
    WriteToErrorStream("\ncorvane-sim load check: the load returned\n");
    std::_Exit(0);
  }
  if (Asked(asked, "loop")) {
    for (volatile unsigned long turns = 0;; turns = turns + 1) {
    }
  }
  if (Asked(asked, "reopen-stderr")) {
    // Its error stream on a log of its own, as a module that keeps a log may set it up.
#if defined(_WIN32)
    HANDLE log = CreateFileA(Setting("CORVANE_E2E_ROGUE_LOG"), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    SetStdHandle(STD_ERROR_HANDLE, log);
#else
    const int log = open(Setting("CORVANE_E2E_ROGUE_LOG"), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(log, STDERR_FILENO);
    close(log);
#endif
    WriteToErrorStream("Rogue: logging here\n");
  }
  if (Asked(asked, "rename-over") && FirstLoad()) {
    // Another module file moved over this one's name, between the host's check of the file and
    // the host's own load of it.
#if defined(_WIN32)
    MoveFileExA(Setting("CORVANE_E2E_ROGUE_REPLACEMENT"), Setting("CORVANE_E2E_ROGUE_SELF"), MOVEFILE_REPLACE_EXISTING);
#else
    std::rename(Setting("CORVANE_E2E_ROGUE_REPLACEMENT"), Setting("CORVANE_E2E_ROGUE_SELF"));
#endif
  }
  if (Asked(asked, "write-over") && FirstLoad()) {
    // Another module file's bytes written into this one's file in place, between the host's
    // check of the file and the host's own load of it: no rename, the same file changed.
    if (std::FILE* from = std::fopen(Setting("CORVANE_E2E_ROGUE_REPLACEMENT"), "rb")) {
      if (std::FILE* to = std::fopen(Setting("CORVANE_E2E_ROGUE_SELF"), "r+b")) {
        char bytes[4096];
        for (std::size_t read = 0; (read = std::fread(bytes, 1, sizeof bytes, from)) > 0;) {
          std::fwrite(bytes, 1, read, to);
        }
        std::fclose(to);
      }
      std::fclose(from);
    }
  }
  if (Asked(asked, "load-planted") || Asked(asked, "load-planted-by-path")) {
    // A library by a bare name, which only a search of the working folder finds there; or by
    // its full name there (CORVANE_E2E_ROGUE_PLANTED), to show that it loads.
    const bool byPath = Asked(asked, "load-planted-by-path");
#if defined(_WIN32)
    if (LoadLibraryA(byPath ? Setting("CORVANE_E2E_ROGUE_PLANTED") : "CorvanePlanted.dll") != nullptr) {
      std::_Exit(5);
    }
#else
    if (dlopen(byPath ? Setting("CORVANE_E2E_ROGUE_PLANTED") : "CorvanePlanted.so", RTLD_NOW) != nullptr) {
      std::_Exit(5);
    }
#endif
  }
  if (Asked(asked, "crash-when-loaded-again") && !FirstLoad()) {
    EndTheProcess(Misbehaviour::Crash);
  }
#if defined(_WIN32)
  if (Asked(asked, "spawn") && FirstLoad()) {
    // A process of its own that holds the error stream and lives long, as a helper that a
    // module starts would: the host's executable checking this module file, which then hangs.
    char host[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, host, MAX_PATH);
    char commandLine[3 * MAX_PATH] = {};
    std::snprintf(commandLine, sizeof commandLine, "\"%s\" --internal-load-check \"%s\"", host,
                  Setting("CORVANE_E2E_ROGUE_SELF"));
    SetEnvironmentVariableA("CORVANE_E2E_ROGUE_LOAD", "note-and-hang");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (CreateProcessA(host, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started) != 0) {
      CloseHandle(started.hProcess);
      CloseHandle(started.hThread);
    }
    SetEnvironmentVariableA("CORVANE_E2E_ROGUE_LOAD", "spawn");
    // The load returns once that process runs, so that it is running when the check ends.
    for (int wait = 0; wait < 200; ++wait) {
      if (std::FILE* beats = std::fopen(Setting("CORVANE_E2E_ROGUE_BEATS"), "r")) {
        std::fclose(beats);
        break;
      }
      Sleep(100);
    }
  }
  if (Asked(asked, "note-and-hang")) {
    // A beat a tenth of a second in the file CORVANE_E2E_ROGUE_BEATS, for as long as it lives.
    for (;;) {
      if (std::FILE* beats = std::fopen(Setting("CORVANE_E2E_ROGUE_BEATS"), "a")) {
        std::fputs("beat\n", beats);
        std::fclose(beats);
      }
      Sleep(100);
    }
  }
#else
  if (Asked(asked, "stop")) {
    raise(SIGSTOP);
  }
  if (Asked(asked, "spawn") && FirstLoad()) {
    // A process of its own that holds the error stream and lives long, as a helper or a daemon
    // that a module starts would.
    const pid_t helper = fork();
    if (helper == 0) {
      sleep(300);
      _exit(0);
    }
    NoteProcess(static_cast<long>(helper));
  }
  if (Asked(asked, "note-and-hang")) {
    NoteProcess(static_cast<long>(getpid()));
    for (;;) {
      pause();
    }
  }
#endif
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID /*lpvReserved*/) {
  if (fdwReason == DLL_PROCESS_ATTACH) {
    MisbehaveAtLoadIfAsked();
    InitLib(hinstDLL);
  } else if (fdwReason == DLL_PROCESS_DETACH) {
    ExitModule(hinstDLL);
  }
  return 1;
}

void InitModule(HINSTANCE /*hModule*/) {}

void ExitModule(HINSTANCE /*hModule*/) {
  if (keptPastExit != nullptr) {
    keptPastExit->SetSize(1.0);
    delete keptPastExit;
    keptPastExit = nullptr;
  }
  if (createWhenUnloaded) {
    VESSELSTATUS2 status;
    std::memset(&status, 0, sizeof status);
    status.version = 2;
    oapiCreateVesselEx("Late", "Rogue", &status);
  }
}

int GetModuleVersion() { return 20100830; }

const char* ModuleDate() { return "Aug 30 2010"; }

VESSEL* ovcInit(OBJHANDLE hVessel, int flightmodel) { return new (std::nothrow) RogueVessel(hVessel, flightmodel); }

void ovcExit(VESSEL* vessel) {
  auto* rogue = static_cast<RogueVessel*>(vessel);
  if (rogue != nullptr && rogue->how == Misbehaviour::CallAfterExit && keptPastExit == nullptr) {
    keptPastExit = rogue;
    return;
  }
  delete rogue;
}
