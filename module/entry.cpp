// The date the build gives the module (module/CMakeLists.txt), in the form of __DATE__.
#include "module/module_date.h"
#include "simulator_api/loader.h"
#include "simulator_api/module_exports.h"
#include "simulator_api/oapi.h"

namespace {

using ExitFunction = void (*)(HINSTANCE);

ExitFunction exitFunction = nullptr;  // set at attach, called at detach
int cachedInterfaceVersion = 0;       // 0 until Date2Int has given a value

ExitFunction LookUpExitFunction(HINSTANCE hinstDLL) {
  FARPROC found = GetProcAddress(hinstDLL, "ExitModule");
  if (found == nullptr) {
    found = GetProcAddress(hinstDLL, "opcDLLExit");
  }
  // Both are exported as void (HINSTANCE); the loader hands them back untyped.
  return reinterpret_cast<ExitFunction>(reinterpret_cast<void (*)()>(found));
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID /*lpvReserved*/) {
  switch (fdwReason) {
    case DLL_PROCESS_ATTACH:
      InitLib(hinstDLL);
      exitFunction = LookUpExitFunction(hinstDLL);
      break;
    case DLL_PROCESS_DETACH:
      if (exitFunction != nullptr) {
        exitFunction(hinstDLL);
      }
      break;
    default:
      break;
  }
  return 1;
}

void InitModule(HINSTANCE /*hModule*/) {}

void ExitModule(HINSTANCE /*hModule*/) {}

int GetModuleVersion() {
  if (cachedInterfaceVersion == 0) {
    cachedInterfaceVersion = Date2Int(kInterfaceDate);
  }
  return cachedInterfaceVersion;
}

const char* ModuleDate() { return CORVANE_MODULE_DATE; }
