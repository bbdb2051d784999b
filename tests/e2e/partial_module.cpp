// A module file that lacks the vessel factory: the simulator must refuse it, naming the export.
#if defined(_WIN32)
#define PARTIAL_EXPORT extern "C" __declspec(dllexport)
#else
#define PARTIAL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

PARTIAL_EXPORT void InitModule(void* /*hModule*/) {}
PARTIAL_EXPORT int GetModuleVersion() { return 20100830; }
PARTIAL_EXPORT const char* ModuleDate() { return "Aug 30 2010"; }
