// Names every host function once, compiled in Microsoft's ABI (clang-cl) so that its object
// file lists their Microsoft decorated names: the names the executable exports for modules built
// in that ABI (exports.cmake pairs each with the host's own definition). Never linked or run.
#include "simulator_api/oapi.h"
#include "simulator_api/vessel_api.h"

namespace {

// Overrides nothing, so its table names every one of VESSEL2's callback defaults and its
// destructor; its constructor names VESSEL2's.
class EveryDefault final : public VESSEL2 {
 public:
  explicit EveryDefault(OBJHANDLE hVessel) : VESSEL2(hVessel, 1) {}
};

}  // namespace

void NameEveryHostFunction(OBJHANDLE handle, VECTOR3& vector, MATRIX3& matrix, char* text) {
  EveryDefault vessel(handle);
  const VESSEL& base = vessel;
  base.GetHandle();
  base.GetStatusEx(text);
  base.SetRotationMatrix(matrix);
  base.ParseScenarioLineEx(text, text);
  base.SaveDefaultState(handle);
  base.DefSetStateEx(text);
  base.AddMesh(handle, &vector);
  base.SetMeshVisibilityMode(0, 0);
  base.SetSize(0);
  base.SetEmptyMass(0);
  base.SetPMI(vector);
  base.SetCrossSections(vector);
  base.SetRotDrag(vector);
  base.SetTouchdownPoints(vector, vector, vector);
  base.SetSurfaceFrictionCoeff(0, 0);
  base.SetCW(0, 0, 0, 0);
  base.EnableTransponder(true);
  base.InitNavRadios(0);
  base.SetCameraOffset(vector);
  base.SetVisibilityLimit(0, 0);
  base.SetAlbedoRGB(vector);
  base.SetGravityGradientDamping(0);
  base.SetWingAspect(0);
  base.SetWingEffectiveness(0);
  base.SetMaxWheelbrakeForce(0);
  base.SetBankMomentScale(0);
  base.SetPitchMomentScale(0);

  InitLib(nullptr);
  Date2Int(text);
  oapiGetObjectByName(text);
  oapiGetGlobalPos(handle, &vector);
  oapiGetGlobalVel(handle, &vector);
  oapiCreateVesselEx(text, text, text);
  oapiSetFocusObject(handle);
  oapiCloseFile(oapiOpenFile(text, FILE_IN, CONFIG), FILE_IN);
  oapiReadItem_string(handle, text, text);
  oapiReadScenario_nextline(handle, text);
  oapiLoadMeshGlobal(text);
  oapiAnnotationSetPos(oapiCreateAnnotation(false, 0, vector), 0, 0, 0, 0);
}
