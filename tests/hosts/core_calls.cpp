// corvane-sim's world behind the plain C calls of tests/hosts/core_calls.h, for test hosts of
// another make: each call goes to the host function of simulator_api/ that it stands for, so
// that a test host flies exactly as corvane-sim does.
#define CORVANE_CORE_DEFINES_CALLS
#include "tests/hosts/core_calls.h"

#include <cstdlib>
#include <cstring>

#include "simulator_api/oapi.h"
#include "simulator_api/vessel_api.h"

// corvane-sim's main, compiled into this DLL under this name.
int CorvaneSimMain(int argc, char** argv);

namespace {

const VESSEL* Vessel(const void* vessel) { return static_cast<const VESSEL*>(vessel); }

VECTOR3 Vector(const double* value) { return VECTOR3{value[0], value[1], value[2]}; }

void Store(const VECTOR3& vector, double* out) {
  out[0] = vector.x;
  out[1] = vector.y;
  out[2] = vector.z;
}

template <typename Setter>
struct NamedSetter {
  const char* name;
  Setter setter;
};

using NumberSetter = void (VESSEL::*)(double) const;
using VectorSetter = void (VESSEL::*)(const VECTOR3&) const;

const NamedSetter<NumberSetter> kNumberSetters[] = {
    {"SetSize", &VESSEL::SetSize},
    {"SetEmptyMass", &VESSEL::SetEmptyMass},
    {"SetWingAspect", &VESSEL::SetWingAspect},
    {"SetWingEffectiveness", &VESSEL::SetWingEffectiveness},
    {"SetMaxWheelbrakeForce", &VESSEL::SetMaxWheelbrakeForce},
    {"SetBankMomentScale", &VESSEL::SetBankMomentScale},
    {"SetPitchMomentScale", &VESSEL::SetPitchMomentScale},
};

const NamedSetter<VectorSetter> kVectorSetters[] = {
    {"SetPMI", &VESSEL::SetPMI},
    {"SetCrossSections", &VESSEL::SetCrossSections},
    {"SetRotDrag", &VESSEL::SetRotDrag},
    {"SetCameraOffset", &VESSEL::SetCameraOffset},
    {"SetAlbedoRGB", &VESSEL::SetAlbedoRGB},
};

}  // namespace

int CorvaneCoreRun(void) { return CorvaneSimMain(__argc, __argv); }

void* CorvaneCoreNewVessel(void* handle, int flightModel) { return new VESSEL(handle, flightModel); }

void CorvaneCoreDeleteVessel(void* vessel) { delete static_cast<VESSEL*>(vessel); }

void* CorvaneCoreGetHandle(const void* vessel) { return Vessel(vessel)->GetHandle(); }

void CorvaneCoreGetStatusEx(const void* vessel, void* status) { Vessel(vessel)->GetStatusEx(status); }

void CorvaneCoreSetRotationMatrix(const void* vessel, const double* rotation) {
  MATRIX3 matrix;
  std::memcpy(&matrix, rotation, sizeof matrix);
  Vessel(vessel)->SetRotationMatrix(matrix);
}

void CorvaneCoreParseScenarioLineEx(const void* vessel, char* line, void* status) {
  Vessel(vessel)->ParseScenarioLineEx(line, status);
}

void CorvaneCoreSaveDefaultState(const void* vessel, void* scn) { Vessel(vessel)->SaveDefaultState(scn); }

void CorvaneCoreDefSetStateEx(const void* vessel, const void* status) { Vessel(vessel)->DefSetStateEx(status); }

unsigned CorvaneCoreAddMesh(const void* vessel, void* mesh, const double* offset) {
  if (offset == nullptr) {
    return Vessel(vessel)->AddMesh(mesh, nullptr);
  }
  const VECTOR3 displacement = Vector(offset);
  return Vessel(vessel)->AddMesh(mesh, &displacement);
}

void CorvaneCoreSetMeshVisibilityMode(const void* vessel, unsigned index, unsigned short mode) {
  Vessel(vessel)->SetMeshVisibilityMode(index, mode);
}

int CorvaneCoreSetNumber(const void* vessel, const char* setter, double value) {
  for (const auto& named : kNumberSetters) {
    if (std::strcmp(named.name, setter) == 0) {
      (Vessel(vessel)->*named.setter)(value);
      return 1;
    }
  }
  return 0;
}

int CorvaneCoreSetVector(const void* vessel, const char* setter, const double* value) {
  for (const auto& named : kVectorSetters) {
    if (std::strcmp(named.name, setter) == 0) {
      (Vessel(vessel)->*named.setter)(Vector(value));
      return 1;
    }
  }
  return 0;
}

void CorvaneCoreSetTouchdownPoints(const void* vessel, const double* pt1, const double* pt2, const double* pt3) {
  Vessel(vessel)->SetTouchdownPoints(Vector(pt1), Vector(pt2), Vector(pt3));
}

void CorvaneCoreSetSurfaceFrictionCoeff(const void* vessel, double longitudinal, double lateral) {
  Vessel(vessel)->SetSurfaceFrictionCoeff(longitudinal, lateral);
}

void CorvaneCoreSetCW(const void* vessel, double zPositive, double zNegative, double x, double y) {
  Vessel(vessel)->SetCW(zPositive, zNegative, x, y);
}

void CorvaneCoreEnableTransponder(const void* vessel, int enable) { Vessel(vessel)->EnableTransponder(enable != 0); }

void CorvaneCoreInitNavRadios(const void* vessel, unsigned long count) { Vessel(vessel)->InitNavRadios(count); }

void CorvaneCoreSetVisibilityLimit(const void* vessel, double vislimit, double spotlimit) {
  Vessel(vessel)->SetVisibilityLimit(vislimit, spotlimit);
}

int CorvaneCoreSetGravityGradientDamping(const void* vessel, double damp) {
  return Vessel(vessel)->SetGravityGradientDamping(damp) ? 1 : 0;
}

void CorvaneCoreInitLib(void* module) { InitLib(static_cast<HINSTANCE>(module)); }

int CorvaneCoreDate2Int(const char* date) { return Date2Int(date); }

void* CorvaneCoreGetObjectByName(const char* name) { return oapiGetObjectByName(name); }

void CorvaneCoreGetGlobalPos(void* object, double* position) {
  VECTOR3 value{position[0], position[1], position[2]};
  oapiGetGlobalPos(object, &value);
  Store(value, position);
}

void CorvaneCoreGetGlobalVel(void* object, double* velocity) {
  VECTOR3 value{velocity[0], velocity[1], velocity[2]};
  oapiGetGlobalVel(object, &value);
  Store(value, velocity);
}

void* CorvaneCoreCreateVesselEx(const char* name, const char* className, const void* status) {
  return oapiCreateVesselEx(name, className, status);
}

void* CorvaneCoreSetFocusObject(void* vessel) { return oapiSetFocusObject(vessel); }

void* CorvaneCoreOpenFile(const char* name, int mode, int root) {
  return oapiOpenFile(name, static_cast<FileAccessMode>(mode), static_cast<PathRoot>(root));
}

void CorvaneCoreCloseFile(void* file, int mode) { oapiCloseFile(file, static_cast<FileAccessMode>(mode)); }

int CorvaneCoreReadItemString(void* file, const char* item, char* value) {
  return oapiReadItem_string(file, item, value) ? 1 : 0;
}

int CorvaneCoreReadScenarioNextLine(void* scn, char** line) { return oapiReadScenario_nextline(scn, *line) ? 1 : 0; }

void* CorvaneCoreLoadMeshGlobal(const char* name) { return oapiLoadMeshGlobal(name); }

void* CorvaneCoreCreateAnnotation(int exclusive, double size, const double* colour) {
  return oapiCreateAnnotation(exclusive != 0, size, Vector(colour));
}

void CorvaneCoreAnnotationSetPos(void* note, double x1, double y1, double x2, double y2) {
  oapiAnnotationSetPos(note, x1, y1, x2, y2);
}
