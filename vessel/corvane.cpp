#include "vessel/corvane.h"

#include <cmath>
#include <cstring>
#include <new>
#if !defined(_WIN32)
#include <cstdio>
#endif

#include "simulator_api/module_exports.h"
#include "simulator_api/oapi.h"
#include "simulator_api/optional_functions.h"

using geometry::AimFrame;
using geometry::ComputeAimFrame;
using geometry::IsFinite;
using geometry::MakeVector;
using geometry::operator-;
using geometry::operator+=;
using geometry::operator*=;

namespace {

constexpr double kSpeedOfLight = 299792458.0;  // m/s, in vacuum
constexpr std::size_t kItemBufferSize = 256;   // what oapiReadItem_string may write, terminator included

}  // namespace

// Two of the host functions the vessel calls are not in the interface's list, and a host written
// from that list lacks them: the vessel does without (see LaunchPulse and FindConfiguredTarget).
OAPI_OPTIONAL(oapiGetGlobalVel,
              "a pulse from an emitter referenced to a body other than the Sun keeps the emitter's reference "
              "body instead of the Sun, with the same position and velocity");
OAPI_OPTIONAL(oapiCloseFile, "the target file stays open: one file handle per vessel set up");

Corvane::Corvane(OBJHANDLE hVessel, int flightModel) : VESSEL2(hVessel, flightModel) {}

void Corvane::ConfigureClass(FILEHANDLE /*cfg*/) {
  SetSize(2.0);
  SetEmptyMass(0.00001);
  SetPMI(MakeVector(1, 1, 1));
  SetCrossSections(MakeVector(1, 1, 1));
  SetRotDrag(MakeVector(0, 0, 0));
  SetTouchdownPoints(MakeVector(0, 0, 1), MakeVector(-1, 0, -1), MakeVector(1, 0, -1));
  SetSurfaceFrictionCoeff(0.07, 0.3);
  SetCW(0.09, 0.09, 2.0, 1.4);
  EnableTransponder(true);
  InitNavRadios(4);
  SetCameraOffset(MakeVector(0, 0, 0));
  SetVisibilityLimit(0, 0.002);
  SetAlbedoRGB(MakeVector(1, 1, 1));
  SetGravityGradientDamping(0);
  SetWingAspect(0);
  SetWingEffectiveness(0);
  SetMaxWheelbrakeForce(200000);
  SetBankMomentScale(0);
  SetPitchMomentScale(0);

  hMesh = oapiLoadMeshGlobal("Corvane\\Pellum");
  meshIndex = AddMesh(hMesh, nullptr);
  SetMeshVisibilityMode(meshIndex, 1);

  speed = kSpeedOfLight;
  hTarget = FindConfiguredTarget();
  hSun = oapiGetObjectByName("Sun");

  hNote = oapiCreateAnnotation(false, 1.0, MakeVector(0, 0, 1));
  oapiAnnotationSetPos(hNote, 0, 0, 10, 10);
}

OBJHANDLE Corvane::FindConfiguredTarget() {
  FILEHANDLE file = oapiOpenFile("Corvane\\target.ini", FILE_IN, CONFIG);
  if (file == nullptr) {
    return nullptr;
  }
  char name[kItemBufferSize] = {};
  const bool found = oapiReadItem_string(file, "TARGET", name);
  // Every vessel reads the file at its own set-up; a handle kept open would leak one per pulse.
  if (HostProvides(&oapiCloseFile)) {
    oapiCloseFile(file, FILE_IN);
  }
  // A reader that overran the terminator cannot be trusted with the name either.
  if (!found || name[0] == '\0' || name[kItemBufferSize - 1] != '\0') {
    return nullptr;
  }
  return oapiGetObjectByName(name);
}

void Corvane::SaveState(FILEHANDLE scn) { SaveDefaultState(scn); }

void Corvane::LoadState(FILEHANDLE scn, void* status) {
  char* line = nullptr;
  while (oapiReadScenario_nextline(scn, line)) {
    ParseScenarioLineEx(line, status);
  }
}

void Corvane::AfterStep(double /*simt*/, double /*simdt*/, double /*mjd*/) { AimAtTarget(); }

int Corvane::OnBufferedKey(DWORD /*key*/, bool /*down*/, char* kstate) {
  if ((static_cast<unsigned char>(kstate[kKeyK]) & kKeyHeld) == 0) {
    return 0;
  }
  LaunchPulse();
  return 1;
}

AimFrame Corvane::ComputeFrameToTarget() const {
  if (hTarget == nullptr) {
    return AimFrame{false, {}, {}};
  }
  VECTOR3 ownPosition{};
  VECTOR3 targetPosition{};
  oapiGetGlobalPos(GetHandle(), &ownPosition);
  oapiGetGlobalPos(hTarget, &targetPosition);
  return ComputeAimFrame(ownPosition, targetPosition);
}

void Corvane::AimAtTarget() {
  const AimFrame frame = ComputeFrameToTarget();
  if (frame.valid) {
    SetRotationMatrix(frame.rotation);
  }
}

void Corvane::LaunchPulse() {
  const AimFrame frame = ComputeFrameToTarget();
  if (!frame.valid) {
    return;
  }
  SetRotationMatrix(frame.rotation);
  if (hSun == nullptr) {
    return;
  }

  VECTOR3 velocity = frame.direction;
  velocity *= speed;

  VESSELSTATUS2 own;
  std::memset(&own, 0, sizeof own);
  own.version = 2;
  GetStatusEx(&own);
  velocity += own.rvel;

  VESSELSTATUS2 pulse;
  std::memset(&pulse, 0, sizeof pulse);
  pulse.version = 2;
  pulse.rbody = hSun;
  pulse.status = 0;
  pulse.rpos = own.rpos;
  pulse.rvel = velocity;

  // The pulse is referenced to the Sun, so the emitter's own frame is shifted onto the Sun's:
  // a reference body's place and velocity, or for no reference body the global frame, whose
  // origin is at rest at zero. The Sun need not be there. Without the host's velocities the
  // frames' relative velocity cannot be had, and the pulse keeps the emitter's frame instead, in
  // which its record is exact: the same place and velocity, another reference body.
  if (own.rbody != hSun && !HostProvides(&oapiGetGlobalVel)) {
    pulse.rbody = own.rbody;
  } else if (own.rbody != hSun) {
    VECTOR3 framePosition{};
    VECTOR3 frameVelocity{};
    if (own.rbody != nullptr) {
      oapiGetGlobalPos(own.rbody, &framePosition);
      oapiGetGlobalVel(own.rbody, &frameVelocity);
    }
    VECTOR3 sunPosition{};
    VECTOR3 sunVelocity{};
    oapiGetGlobalPos(hSun, &sunPosition);
    oapiGetGlobalVel(hSun, &sunVelocity);
    pulse.rpos += framePosition - sunPosition;
    pulse.rvel += frameVelocity - sunVelocity;
  }
  if (!IsFinite(pulse.rpos) || !IsFinite(pulse.rvel)) {
    return;
  }

  OBJHANDLE hPulse = oapiCreateVesselEx("Pellum", "Corvane", &pulse);
  if (hPulse != nullptr) {
    oapiSetFocusObject(hPulse);
  }
}

namespace {

// What the guard past the host's room holds before the host's constructor runs: bytes that no
// plain data of a host would be (not zero, not all alike).
unsigned char GuardByte(std::size_t index) { return static_cast<unsigned char>(0xC3U ^ (index * 53U)); }

// The module's one word on a vessel it refuses, where the host's debugger or log sees it.
void ReportRefusal(const char* text) {
#if defined(_WIN32)
  OutputDebugStringA(text);
#else
  std::fputs(text, stderr);
#endif
}

// The message for a host whose VESSEL2 wrote past its room: at least `found` bytes from the
// object's start (the last byte it changed), where the module leaves it `room`.
void ReportHostTooLarge(std::size_t found, std::size_t room) {
  char text[256] = "";
  std::size_t at = 0;
  const auto append = [&](const char* piece) {
    for (std::size_t i = 0; piece[i] != '\0' && at + 1 < sizeof text; ++i) {
      text[at++] = piece[i];
    }
    text[at] = '\0';
  };
  const auto number = [&](std::size_t value) {
    char digits[24];
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    char reversed[24];
    for (std::size_t i = 0; i < count; ++i) {
      reversed[i] = digits[count - 1 - i];
    }
    reversed[count] = '\0';
    append(reversed);
  };
  append("Corvane: the host's VESSEL2 holds at least ");
  number(found);
  append(" bytes, more than the ");
  number(room);
  append(" the module leaves it before its own fields: the vessel is refused (ovcInit returns null)\n");
  ReportRefusal(text);
}

}  // namespace

VESSEL* ovcInit(OBJHANDLE hVessel, int flightmodel) {
  // The host's constructor runs inside this object, on memory the module chose the size of: the
  // bytes after the host's room are filled first, so that a host whose VESSEL or VESSEL2 holds
  // more than the room shows it by having changed them.
  void* memory = ::operator new(sizeof(Corvane), std::nothrow);
  if (memory == nullptr) {
    return nullptr;
  }
  auto* bytes = static_cast<unsigned char*>(memory);
  for (std::size_t i = 0; i < sizeof(Corvane); ++i) {
    bytes[i] = GuardByte(i);
  }
  auto* vessel = new (memory) Corvane(hVessel, flightmodel);
  const std::size_t guardAt = static_cast<std::size_t>(vessel->hostDataGuard - bytes);
  const std::size_t roomAt = guardAt - kHostDataRoom;
  std::size_t lastChanged = 0;
  for (std::size_t i = roomAt; i < guardAt + kHostDataGuard; ++i) {
    if (bytes[i] != GuardByte(i)) {
      lastChanged = i + 1;
    }
  }
  if (lastChanged <= guardAt) {
    return vessel;
  }
  ReportHostTooLarge(lastChanged, guardAt);
  if (lastChanged < guardAt + kHostDataGuard) {
    // The host's data ended within the guard, before the module's own fields: the object is
    // whole, and the host's destructor gets back what its constructor made.
    delete vessel;
    return nullptr;
  }
  // The host's data reached past the guard, and the module's fields, written after the host's
  // constructor, lie over part of it: the host's destructor would read them as its own, so the
  // object is neither used nor destroyed, only left.
  return nullptr;
}

void ovcExit(VESSEL* vessel) {
  if (vessel != nullptr) {
    delete static_cast<Corvane*>(vessel);
  }
}
