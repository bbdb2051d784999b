// The host functions of simulator_api/oapi.h, exported from the executable for the modules. Each one
// hands its work to the current world; without one they do nothing and return null or false.
// Every call is checked to come from the simulation's thread (World::ForCall), and the services
// that can fail on purpose (sim/fault_injection.h) ask the world's fault plan first.
#include "sim/date_code.h"
#include "sim/world.h"
#include "simulator_api/oapi.h"

void InitLib(HINSTANCE hModule) {
  if (World* world = World::ForCall("InitLib")) {
    world->AnnounceModule(hModule);
  }
}

int Date2Int(const char* date) {
  // Called for its check alone and the result dropped: the conversion needs no world, so a date is
  // converted even when there is none.
  World::ForCall("Date2Int");
  return DateCodeFromText(date);
}

OBJHANDLE oapiGetObjectByName(const char* name) {
  World* world = World::ForCall("oapiGetObjectByName");
  // The order matters: || stops at the first true operand, so a call without a world or a name
  // never reaches the fault plan.
  if (world == nullptr || name == nullptr || world->InjectFault(HostService::FindObject)) {
    return nullptr;
  }
  return world->FindByName(name);
}

void oapiGetGlobalPos(OBJHANDLE hObj, VECTOR3* pos) {
  World* world = World::ForCall("oapiGetGlobalPos");
  const SimObject* object = world != nullptr ? world->FindObject(hObj) : nullptr;
  // An unknown handle or a null pos leaves *pos as it was, and the caller gets no sign of it. A
  // module that must tell the difference has to set *pos beforehand.
  if (object != nullptr && pos != nullptr) {
    *pos = world->GlobalPosition(*object);
  }
}

void oapiGetGlobalVel(OBJHANDLE hObj, VECTOR3* vel) {
  World* world = World::ForCall("oapiGetGlobalVel");
  const SimObject* object = world != nullptr ? world->FindObject(hObj) : nullptr;
  // As for the position: when the object is not found, *vel keeps its old value.
  if (object != nullptr && vel != nullptr) {
    *vel = world->GlobalVelocity(*object);
  }
}

OBJHANDLE oapiCreateVesselEx(const char* name, const char* classname, const void* status) {
  World* world = World::ForCall("oapiCreateVesselEx");
  if (world == nullptr || name == nullptr || classname == nullptr || status == nullptr ||
      world->InjectFault(HostService::CreateVessel)) {
    return nullptr;
  }
  // status arrives untyped and is read as a VESSELSTATUS2 without a check of its kind, so the
  // caller has to pass exactly that structure.
  return world->CreateVessel(name, classname, *static_cast<const VESSELSTATUS2*>(status));
}

OBJHANDLE oapiSetFocusObject(OBJHANDLE hVessel) {
  World* world = World::ForCall("oapiSetFocusObject");
  return world != nullptr ? world->SetFocus(hVessel) : nullptr;
}

FILEHANDLE oapiOpenFile(const char* fname, FileAccessMode mode, PathRoot root) {
  World* world = World::ForCall("oapiOpenFile");
  if (world == nullptr || world->InjectFault(HostService::OpenFile)) {
    return nullptr;
  }
  return world->Files().OpenConfig(fname, mode, root);
}

// The mode is ignored: the handle alone tells Close which file is meant.
void oapiCloseFile(FILEHANDLE file, FileAccessMode /*mode*/) {
  if (World* world = World::ForCall("oapiCloseFile")) {
    world->Files().Close(file);
  }
}

bool oapiReadItem_string(FILEHANDLE file, const char* item, char* value) {
  World* world = World::ForCall("oapiReadItem_string");
  // A planned failure ends the chain before ReadItem runs, so the module gets false with value
  // unwritten.
  return world != nullptr && !world->InjectFault(HostService::ReadItem) && world->Files().ReadItem(file, item, value);
}

bool oapiReadScenario_nextline(FILEHANDLE scn, char*& line) {
  World* world = World::ForCall("oapiReadScenario_nextline");
  // line is a reference to the module's own pointer, so NextScenarioLine can redirect it. The
  // fault plan is not asked here.
  return world != nullptr && world->Files().NextScenarioLine(scn, line);
}

MESHHANDLE oapiLoadMeshGlobal(const char* fname) {
  World* world = World::ForCall("oapiLoadMeshGlobal");
  // Asked before Load, which remembers its result by name: a planned failure leaves no entry
  // there, so a later call for the same mesh can still load it.
  if (world == nullptr || world->InjectFault(HostService::LoadMesh)) {
    return nullptr;
  }
  return world->Meshes().Load(fname);
}

NOTEHANDLE oapiCreateAnnotation(bool exclusive, double size, const VECTOR3& colour) {
  World* world = World::ForCall("oapiCreateAnnotation");
  return world != nullptr ? world->Notes().Create(exclusive, size, colour) : nullptr;
}

void oapiAnnotationSetPos(NOTEHANDLE hNote, double x1, double y1, double x2, double y2) {
  World* world = World::ForCall("oapiAnnotationSetPos");
  Annotation* note = world != nullptr ? world->Notes().Find(hNote) : nullptr;
  // The coordinates go straight into the record that Find returns; for a handle without a note the
  // call changes nothing.
  if (note != nullptr) {
    note->x1 = x1;
    note->y1 = y1;
    note->x2 = x2;
    note->y2 = y2;
  }
}
