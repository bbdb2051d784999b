#include "vessel/corvane.h"

#include <cmath>
#include <cstring>
#include <new>

#include "simulator_api/module_exports.h"
#include "simulator_api/oapi.h"
#include "simulator_api/optional_functions.h"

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

VESSEL* ovcInit(OBJHANDLE hVessel, int flightmodel) { return new (std::nothrow) Corvane(hVessel, flightmodel); }

void ovcExit(VESSEL* vessel) {
  if (vessel != nullptr) {
    delete static_cast<Corvane*>(vessel);
  }
}
