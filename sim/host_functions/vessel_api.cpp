// The members of VESSEL and VESSEL2 (simulator_api/vessel_api.h), exported from the executable. VESSEL
// holds only its handle: every member looks its vessel up in the current world and does
// nothing for a handle that is not a live vessel, which the world reports as a violation, as
// it does a call from another thread than the simulation's. Each is served through
// HostServices::Serve, so that no exception of the host's reaches the module.
#include "simulator_api/vessel_api.h"

#include "sim/host_functions/host_services.h"

namespace {

// Serves caller: runs use on the vessel of handle, if it is a live one.
template <typename Use>
void WithVessel(OBJHANDLE handle, const char* caller, Use use) {
  HostServices::Serve(caller, [&](const HostServices& world) {
    if (SimObject* vessel = world ? world.FindVessel(handle, caller) : nullptr) {
      use(world, *vessel);
    }
  });
}

// Runs change on the vessel's set-up record, if the vessel is known.
template <typename Change>
void ChangeSetup(OBJHANDLE handle, const char* caller, Change change) {
  WithVessel(handle, caller, [&](const HostServices& /*world*/, SimObject& vessel) { change(vessel.details->setup); });
}

}  // namespace

VESSEL::VESSEL(OBJHANDLE hVessel, int fmodel) : hVessel_(hVessel), flightModel_(fmodel) {
  HostServices::Serve("VESSEL constructor", [&](const HostServices& world) {
    if (world) {
      world.CheckNewVesselObject(hVessel);
    }
  });
}

VESSEL::~VESSEL() = default;

OBJHANDLE VESSEL::GetHandle() const { return hVessel_; }

void VESSEL::GetStatusEx(void* status) const {
  WithVessel(hVessel_, "GetStatusEx", [&](const HostServices& world, SimObject& vessel) {
    if (status != nullptr) {
      world.GetStatus(vessel, *static_cast<VESSELSTATUS2*>(status));
    }
  });
}

void VESSEL::SetRotationMatrix(const MATRIX3& rotation) const {
  WithVessel(hVessel_, "SetRotationMatrix",
             [&](const HostServices& world, SimObject& vessel) { world.SetRotation(vessel, rotation); });
}

void VESSEL::ParseScenarioLineEx(char* line, void* status) const {
  WithVessel(hVessel_, "ParseScenarioLineEx", [&](const HostServices& world, SimObject& vessel) {
    if (status != nullptr) {
      world.ParseStateLine(vessel, line, *static_cast<VESSELSTATUS2*>(status));
    }
  });
}

void VESSEL::SaveDefaultState(FILEHANDLE scn) const {
  WithVessel(hVessel_, "SaveDefaultState",
             [&](const HostServices& world, SimObject& vessel) { world.WriteDefaultState(vessel, scn); });
}

void VESSEL::DefSetStateEx(const void* status) const {
  WithVessel(hVessel_, "DefSetStateEx", [&](const HostServices& world, SimObject& vessel) {
    if (status != nullptr) {
      world.ApplyStatus(vessel, *static_cast<const VESSELSTATUS2*>(status), "DefSetStateEx");
    }
  });
}

UINT VESSEL::AddMesh(MESHHANDLE hMesh, const VECTOR3* ofs) const {
  // The index of the new placement; 0 for a call that makes none.
  UINT index = 0;
  WithVessel(hVessel_, "AddMesh", [&](const HostServices& /*world*/, SimObject& vessel) {
    vessel.details->meshes.push_back(MeshPlacement{hMesh, ofs != nullptr ? *ofs : VECTOR3{0, 0, 0}, 0});
    index = static_cast<UINT>(vessel.details->meshes.size() - 1);
  });
  return index;
}

void VESSEL::SetMeshVisibilityMode(UINT idx, WORD mode) const {
  WithVessel(hVessel_, "SetMeshVisibilityMode", [&](const HostServices& /*world*/, SimObject& vessel) {
    if (idx < vessel.details->meshes.size()) {
      vessel.details->meshes[idx].visibility = mode;
    }
  });
}

void VESSEL::SetSize(double size) const {
  ChangeSetup(hVessel_, "SetSize", [&](VesselSetup& s) { s.size = size; });
}
void VESSEL::SetEmptyMass(double emass) const {
  ChangeSetup(hVessel_, "SetEmptyMass", [&](VesselSetup& s) { s.emptyMass = emass; });
}
void VESSEL::SetPMI(const VECTOR3& pmi) const {
  ChangeSetup(hVessel_, "SetPMI", [&](VesselSetup& s) { s.pmi = pmi; });
}
void VESSEL::SetCrossSections(const VECTOR3& cs) const {
  ChangeSetup(hVessel_, "SetCrossSections", [&](VesselSetup& s) { s.crossSections = cs; });
}
void VESSEL::SetRotDrag(const VECTOR3& rd) const {
  ChangeSetup(hVessel_, "SetRotDrag", [&](VesselSetup& s) { s.rotDrag = rd; });
}
void VESSEL::SetTouchdownPoints(const VECTOR3& pt1, const VECTOR3& pt2, const VECTOR3& pt3) const {
  ChangeSetup(hVessel_, "SetTouchdownPoints", [&](VesselSetup& s) {
    s.touchdownPoints[0] = pt1;
    s.touchdownPoints[1] = pt2;
    s.touchdownPoints[2] = pt3;
  });
}
void VESSEL::SetSurfaceFrictionCoeff(double muLongitudinal, double muLateral) const {
  ChangeSetup(hVessel_, "SetSurfaceFrictionCoeff", [&](VesselSetup& s) {
    s.frictionLongitudinal = muLongitudinal;
    s.frictionLateral = muLateral;
  });
}
void VESSEL::SetCW(double cwZPositive, double cwZNegative, double cwX, double cwY) const {
  ChangeSetup(hVessel_, "SetCW", [&](VesselSetup& s) {
    s.cwZPositive = cwZPositive;
    s.cwZNegative = cwZNegative;
    s.cwX = cwX;
    s.cwY = cwY;
  });
}
void VESSEL::EnableTransponder(bool enable) const {
  ChangeSetup(hVessel_, "EnableTransponder", [&](VesselSetup& s) { s.transponder = enable; });
}
void VESSEL::InitNavRadios(DWORD nnav) const {
  ChangeSetup(hVessel_, "InitNavRadios", [&](VesselSetup& s) { s.navRadios = nnav; });
}
void VESSEL::SetCameraOffset(const VECTOR3& co) const {
  ChangeSetup(hVessel_, "SetCameraOffset", [&](VesselSetup& s) { s.cameraOffset = co; });
}
void VESSEL::SetVisibilityLimit(double vislimit, double spotlimit) const {
  ChangeSetup(hVessel_, "SetVisibilityLimit", [&](VesselSetup& s) {
    s.visibilityLimit = vislimit;
    s.spotLimit = spotlimit;
  });
}
void VESSEL::SetAlbedoRGB(const VECTOR3& albedo) const {
  ChangeSetup(hVessel_, "SetAlbedoRGB", [&](VesselSetup& s) { s.albedo = albedo; });
}
bool VESSEL::SetGravityGradientDamping(double damp) const {
  bool known = false;
  ChangeSetup(hVessel_, "SetGravityGradientDamping", [&](VesselSetup& s) {
    s.gravityGradientDamping = damp;
    known = true;
  });
  // Free flight without torques: the damping is kept but has no effect here.
  return known && flightModel_ >= 1;
}
void VESSEL::SetWingAspect(double aspect) const {
  ChangeSetup(hVessel_, "SetWingAspect", [&](VesselSetup& s) { s.wingAspect = aspect; });
}
void VESSEL::SetWingEffectiveness(double eff) const {
  ChangeSetup(hVessel_, "SetWingEffectiveness", [&](VesselSetup& s) { s.wingEffectiveness = eff; });
}
void VESSEL::SetMaxWheelbrakeForce(double f) const {
  ChangeSetup(hVessel_, "SetMaxWheelbrakeForce", [&](VesselSetup& s) { s.maxWheelbrakeForce = f; });
}
void VESSEL::SetBankMomentScale(double scale) const {
  ChangeSetup(hVessel_, "SetBankMomentScale", [&](VesselSetup& s) { s.bankMomentScale = scale; });
}
void VESSEL::SetPitchMomentScale(double scale) const {
  ChangeSetup(hVessel_, "SetPitchMomentScale", [&](VesselSetup& s) { s.pitchMomentScale = scale; });
}

// The callback table's defaults, one for every callback of the list: a module overrides what it
// serves.
VESSEL2::VESSEL2(OBJHANDLE hVessel, int fmodel) : VESSEL(hVessel, fmodel) {}
VESSEL2::~VESSEL2() = default;
#define CORVANE_NO_DEFAULT_HERE(slot, result, name, parameters)
VESSEL2_CALLBACKS(VESSEL2_NEUTRAL_DEFAULT, CORVANE_NO_DEFAULT_HERE)
#undef CORVANE_NO_DEFAULT_HERE
void VESSEL2::clbkSetStateEx(const void* status) { DefSetStateEx(status); }
