// The platform loader as the module sees it. On Windows these are the system's own: the loader
// calls DllMain and GetProcAddress reads the module's export table. Elsewhere loader_posix.cpp
// stands in for both, so that the same DllMain runs on every platform.
#pragma once

#include "simulator_api/types.h"

#if defined(_WIN32)
#include <windows.h>
#else

using BOOL = int;
using LPVOID = void*;
using FARPROC = void (*)();
#define WINAPI

enum : DWORD {
  DLL_PROCESS_DETACH = 0,  ///< the module is being unloaded
  DLL_PROCESS_ATTACH = 1,  ///< the module has just been loaded
  DLL_THREAD_ATTACH = 2,   ///< a thread of the process started
  DLL_THREAD_DETACH = 3,   ///< a thread of the process is ending
};

/// The address of the export name in the loaded module hModule, or null if it exports no such
/// name. hModule must be a handle the loader gave to DllMain.
FARPROC GetProcAddress(HINSTANCE hModule, const char* name);

#endif

/// The module's loader entry: the loader calls it once with DLL_PROCESS_ATTACH after loading the
/// module and once with DLL_PROCESS_DETACH before unloading it, hinstDLL being the module's own
/// handle both times. Returns TRUE (1) for every reason.
extern "C" BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);
