// The simulator's value types and opaque handles, as they cross the module boundary.
#pragma once

#include <cstdint>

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

/// A 3-vector of IEEE doubles: positions in metres, velocities in m/s, directions unitless.
struct VECTOR3 {
  double x;
  double y;
  double z;
};

/// A 3x3 matrix of doubles, stored in row order: m11 m12 m13 is the first row.
struct MATRIX3 {
  double m11, m12, m13;
  double m21, m22, m23;
  double m31, m32, m33;
};

// Handles are the host's opaque, pointer-sized references; the module never looks inside them.
// A null handle stands for "no object". Every handle belongs to the host: the module releases none.
using OBJHANDLE = void*;   ///< a vessel or celestial body
using MESHHANDLE = void*;  ///< a mesh loaded by the host
using NOTEHANDLE = void*;  ///< a screen annotation
using FILEHANDLE = void*;  ///< an open configuration or scenario file
using VISHANDLE = void*;   ///< a visual representation of a vessel
using SURFHANDLE = void*;  ///< a drawing surface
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

/// Vessel status record, version 2: the state of one vessel relative to its reference body.
/// The layout is shared with the host byte for byte (176 bytes on 32-bit targets; alignas keeps
/// that size where the platform ABI aligns doubles to 4 inside structures).
struct alignas(8) VESSELSTATUS2 {
  DWORD version;    ///< record layout version; 2 for this layout
  DWORD flags;      ///< which optional parts the host should read; 0 = none
  OBJHANDLE rbody;  ///< reference body; null = none named
  OBJHANDLE base;   ///< surface base when landed; null otherwise
  int port;         ///< docking port index when docked
  int status;       ///< 0 = free flight, 1 = landed
  VECTOR3 rpos;     ///< position relative to rbody, global axes, metres
  VECTOR3 rvel;     ///< velocity relative to rbody, global axes, m/s
  VECTOR3 vrot;     ///< angular velocity about the vessel's axes, rad/s
  VECTOR3 arot;     ///< orientation as Euler angles, radians
  double surf_lng;  ///< landed longitude, radians
  double surf_lat;  ///< landed latitude, radians
  double surf_hdg;  ///< landed heading, radians
  DWORD nfuel;      ///< entries in fuel
  void* fuel;       ///< propellant levels; null = none
  DWORD nthruster;  ///< entries in thruster
  void* thruster;   ///< thruster levels; null = none
  DWORD ndockinfo;  ///< entries in dockinfo
  void* dockinfo;   ///< docking links; null = none
  DWORD xpdr;       ///< transponder channel
};

#if defined(__i386__) || defined(_M_IX86)
#include <cstddef>
static_assert(sizeof(VESSELSTATUS2) == 176, "status record is 176 bytes");
static_assert(offsetof(VESSELSTATUS2, version) == 0, "version at 0");
static_assert(offsetof(VESSELSTATUS2, rbody) == 8, "reference body at 8");
static_assert(offsetof(VESSELSTATUS2, status) == 20, "state code at 20");
static_assert(offsetof(VESSELSTATUS2, rpos) == 24, "position at 24");
static_assert(offsetof(VESSELSTATUS2, rvel) == 48, "velocity at 48");
#endif
