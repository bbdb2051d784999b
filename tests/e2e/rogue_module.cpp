// A vessel module of class "Rogue" that breaks the host's rules on purpose, one way per vessel,
// chosen by the line "MISBEHAVE how" of the vessel's scenario block. The strict host must stop
// each run with an error naming the call, and never crash. Without MISBEHAVE the vessel is
// harmless, which shows that the checks do not fire on calls that are allowed.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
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
  Crash,          ///< by a write to memory no process has
  StackOverflow,  ///< by a recursion without end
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
    {"crash", Misbehaviour::Crash},
    {"stack-overflow", Misbehaviour::StackOverflow},
};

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
    default:
      break;
  }
}

class RogueVessel : public VESSEL2 {
 public:
  using VESSEL2::VESSEL2;

  void LoadState(FILEHANDLE scn, void* status) override;
  void AfterStep(double simt, double simdt, double mjd) override;

  Misbehaviour how = Misbehaviour::None;
  int steps = 0;  ///< after-step callbacks so far
};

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

// A module that ends the process while it is being loaded, as a corrupt or faulty one can: the
// environment variable CORVANE_E2E_ROGUE_LOAD names the way, as MISBEHAVE names them.
void EndTheProcessIfAsked() {
  const char* asked = std::getenv("CORVANE_E2E_ROGUE_LOAD");
  for (const MisbehaviourName& entry : kMisbehaviours) {
    if (asked != nullptr && std::strcmp(asked, entry.name) == 0) {
      EndTheProcess(entry.how);
    }
  }
  if (asked != nullptr && std::strcmp(asked, "abort") == 0) {
    std::abort();
  }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID /*lpvReserved*/) {
  if (fdwReason == DLL_PROCESS_ATTACH) {
    EndTheProcessIfAsked();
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
