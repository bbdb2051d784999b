// The host functions of simulator_api/oapi.h, exported from the executable for the modules. Each one
// hands its work to the current world; without one they do nothing and return null or false.
// Every call is checked to come from the simulation's thread (HostServices::ForCall), and the services
// that can fail on purpose (sim/world/fault_injection.h) ask the world's fault plan first.
#include "sim/base/date_code.h"
#include "sim/host_functions/host_services.h"
#include "simulator_api/oapi.h"

void InitLib(HINSTANCE hModule) {
  if (const HostServices world = HostServices::ForCall("InitLib")) {
    world.AnnounceModule(hModule);
  }
}

int Date2Int(const char* date) {
  HostServices::ForCall("Date2Int");
  return DateCodeFromText(date);
}

OBJHANDLE oapiGetObjectByName(const char* name) {
  const HostServices world = HostServices::ForCall("oapiGetObjectByName");
  if (!world || name == nullptr || world.InjectFault(FallibleService::FindObject)) {
    return nullptr;
  }
  return world.FindByName(name);
}

void oapiGetGlobalPos(OBJHANDLE hObj, VECTOR3* pos) {
  const HostServices world = HostServices::ForCall("oapiGetGlobalPos");
  const SimObject* object = world ? world.FindObject(hObj) : nullptr;
  if (object != nullptr && pos != nullptr) {
    *pos = world.GlobalPosition(*object);
  }
}

void oapiGetGlobalVel(OBJHANDLE hObj, VECTOR3* vel) {
  const HostServices world = HostServices::ForCall("oapiGetGlobalVel");
  const SimObject* object = world ? world.FindObject(hObj) : nullptr;
  if (object != nullptr && vel != nullptr) {
    *vel = world.GlobalVelocity(*object);
  }
}

OBJHANDLE oapiCreateVesselEx(const char* name, const char* classname, const void* status) {
  const HostServices world = HostServices::ForCall("oapiCreateVesselEx");
  if (!world || name == nullptr || classname == nullptr || status == nullptr ||
      world.InjectFault(FallibleService::CreateVessel)) {
    return nullptr;
  }
  return world.CreateVessel(name, classname, *static_cast<const VESSELSTATUS2*>(status));
}

OBJHANDLE oapiSetFocusObject(OBJHANDLE hVessel) {
  const HostServices world = HostServices::ForCall("oapiSetFocusObject");
  return world ? world.SetFocus(hVessel) : nullptr;
}

FILEHANDLE oapiOpenFile(const char* fname, FileAccessMode mode, PathRoot root) {
  const HostServices world = HostServices::ForCall("oapiOpenFile");
  if (!world || world.InjectFault(FallibleService::OpenFile)) {
    return nullptr;
  }
  return world.Files().OpenConfig(fname, mode, root);
}

void oapiCloseFile(FILEHANDLE file, FileAccessMode /*mode*/) {
  if (const HostServices world = HostServices::ForCall("oapiCloseFile")) {
    world.Files().Close(file);
  }
}

bool oapiReadItem_string(FILEHANDLE file, const char* item, char* value) {
  const HostServices world = HostServices::ForCall("oapiReadItem_string");
  return world && !world.InjectFault(FallibleService::ReadItem) && world.Files().ReadItem(file, item, value);
}

bool oapiReadScenario_nextline(FILEHANDLE scn, char*& line) {
  const HostServices world = HostServices::ForCall("oapiReadScenario_nextline");
  return world && world.Files().NextScenarioLine(scn, line);
}

MESHHANDLE oapiLoadMeshGlobal(const char* fname) {
  const HostServices world = HostServices::ForCall("oapiLoadMeshGlobal");
  if (!world || world.InjectFault(FallibleService::LoadMesh)) {
    return nullptr;
  }
  return world.Meshes().Load(fname);
}

NOTEHANDLE oapiCreateAnnotation(bool exclusive, double size, const VECTOR3& colour) {
  const HostServices world = HostServices::ForCall("oapiCreateAnnotation");
  return world ? world.Notes().Create(exclusive, size, colour) : nullptr;
}

void oapiAnnotationSetPos(NOTEHANDLE hNote, double x1, double y1, double x2, double y2) {
  const HostServices world = HostServices::ForCall("oapiAnnotationSetPos");
  Annotation* note = world ? world.Notes().Find(hNote) : nullptr;
  if (note != nullptr) {
    note->x1 = x1;
    note->y1 = y1;
    note->x2 = x2;
    note->y2 = y2;
  }
}
