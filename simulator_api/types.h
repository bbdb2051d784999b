// The platform and ABI side of the interface the module is loaded through: the module-handle and
// integer types the simulator's declarations use (the platform's own on Windows), the export and
// import markings, and the file enumerations. The plain values are in simulator_api/values.h.
#pragma once

#include <cstdint>

#include "simulator_api/values.h"

#if defined(_WIN32)
#define CORVANE_HOST_EXPORT __declspec(dllexport)
#define CORVANE_HOST_IMPORT __declspec(dllimport)
#else
#define CORVANE_HOST_EXPORT __attribute__((visibility("default")))
#define CORVANE_HOST_IMPORT __attribute__((visibility("default")))
#endif

// OAPIFUNC marks what the host executable defines and the module imports. The host's own
// sources define CORVANE_HOST_DEFINES_API before including this header so that they export it.
#if defined(CORVANE_HOST_DEFINES_API)
#define OAPIFUNC CORVANE_HOST_EXPORT
#else
#define OAPIFUNC CORVANE_HOST_IMPORT
#endif

#if defined(_WIN32)
// The host and its modules speak the platform's own integer and module-handle types.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
using HINSTANCE = void*;  ///< a loaded module, as the platform loader identifies it
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using WORD = std::uint16_t;
#endif

/// How `oapiOpenFile` opens a file.
enum FileAccessMode : int { FILE_IN = 0, FILE_OUT = 1, FILE_APP = 2 };

/// Which of the host's folders a relative file path starts from.
enum PathRoot : int { ROOT = 0, CONFIG = 1, SCENARIOS = 2, TEXTURES = 3, TEXTURES2 = 4, MESHES = 5, MODULES = 6 };
