// The simulator's plain value types as they cross the module boundary: vectors, matrices, opaque
// handles and the vessel status record. Nothing here depends on the platform or the C++ ABI.
#pragma once

#include <cstdint>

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

/// Vessel status record, version 2: the state of one vessel relative to its reference body.
/// The layout is shared with the host byte for byte (176 bytes on 32-bit targets; alignas keeps
/// that size where the platform ABI aligns doubles to 4 inside structures). The counts and the
/// version are the simulator's DWORDs: 32-bit unsigned on every platform.
struct alignas(8) VESSELSTATUS2 {
  std::uint32_t version;    ///< record layout version; 2 for this layout
  std::uint32_t flags;      ///< which optional parts the host should read; 0 = none
  OBJHANDLE rbody;          ///< reference body; null = none named
  OBJHANDLE base;           ///< surface base when landed; null otherwise
  int port;                 ///< docking port index when docked
  int status;               ///< 0 = free flight, 1 = landed
  VECTOR3 rpos;             ///< position relative to rbody, global axes, metres
  VECTOR3 rvel;             ///< velocity relative to rbody, global axes, m/s
  VECTOR3 vrot;             ///< angular velocity about the vessel's axes, rad/s
  VECTOR3 arot;             ///< orientation as Euler angles, radians
  double surf_lng;          ///< landed longitude, radians
  double surf_lat;          ///< landed latitude, radians
  double surf_hdg;          ///< landed heading, radians
  std::uint32_t nfuel;      ///< entries in fuel
  void* fuel;               ///< propellant levels; null = none
  std::uint32_t nthruster;  ///< entries in thruster
  void* thruster;           ///< thruster levels; null = none
  std::uint32_t ndockinfo;  ///< entries in dockinfo
  void* dockinfo;           ///< docking links; null = none
  std::uint32_t xpdr;       ///< transponder channel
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
