// A module's export table: the six plain, undecorated names the host looks up after loading a
// module. The host calls all of them on its simulation thread. module/ defines the first four,
// vessel/ the vessel factory, ovcInit and ovcExit.
#pragma once

#include "simulator_api/types.h"

class VESSEL;

#if defined(_WIN32)
#define CORVANE_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#define CORVANE_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

/// Called by the host once after loading the module; hModule is the module's handle, not read.
CORVANE_MODULE_EXPORT void InitModule(HINSTANCE hModule);

/// The module's exit function: DllMain calls it at detach with the module's own handle.
CORVANE_MODULE_EXPORT void ExitModule(HINSTANCE hModule);

/// The date of the host interface declared in simulator_api/, in the compiler's "Mmm dd yyyy"
/// form: a module built for it announces Date2Int(kInterfaceDate) from GetModuleVersion.
constexpr const char kInterfaceDate[] = "Aug 30 2010";

/// The host interface date this module was built against, Date2Int(kInterfaceDate). Converted on
/// the first call that gets a non-zero value and answered from a cache afterwards.
CORVANE_MODULE_EXPORT int GetModuleVersion();

/// The module's build date, "Mmm dd yyyy" as the compiler writes it; static text, never freed.
CORVANE_MODULE_EXPORT const char* ModuleDate();

/// Creates the vessel object for the host's vessel hVessel with flight-model level flightmodel.
/// The host owns the result and hands it back to ovcExit; null if no memory could be had.
CORVANE_MODULE_EXPORT VESSEL* ovcInit(OBJHANDLE hVessel, int flightmodel);

/// Destroys an object that ovcInit returned; null does nothing.
CORVANE_MODULE_EXPORT void ovcExit(VESSEL* vessel);
