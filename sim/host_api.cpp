// The host functions of host/oapi.h, exported from the executable for the modules. Each one
// hands its work to the current world; without one they do nothing and return null or false.
#include "host/oapi.h"
#include "sim/date_code.h"
#include "sim/world.h"

void InitLib(HINSTANCE hModule) {
  if (World* world = World::Current()) {
    world->AnnounceModule(hModule);
  }
}

int Date2Int(const char* date) { return DateCodeFromText(date); }

OBJHANDLE oapiGetObjectByName(const char* name) {
  World* world = World::Current();
  return world != nullptr && name != nullptr ? world->FindByName(name) : nullptr;
}

void oapiGetGlobalPos(OBJHANDLE hObj, VECTOR3* pos) {
  World* world = World::Current();
  const SimObject* object = world != nullptr ? world->FindObject(hObj) : nullptr;
  if (object != nullptr && pos != nullptr) {
    *pos = world->GlobalPosition(*object);
  }
}

void oapiGetGlobalVel(OBJHANDLE hObj, VECTOR3* vel) {
  World* world = World::Current();
  const SimObject* object = world != nullptr ? world->FindObject(hObj) : nullptr;
  if (object != nullptr && vel != nullptr) {
    *vel = world->GlobalVelocity(*object);
  }
}

OBJHANDLE oapiCreateVesselEx(const char* name, const char* classname, const void* status) {
  World* world = World::Current();
  if (world == nullptr || name == nullptr || classname == nullptr || status == nullptr) {
    return nullptr;
  }
  return world->CreateVessel(name, classname, *static_cast<const VESSELSTATUS2*>(status));
}

OBJHANDLE oapiSetFocusObject(OBJHANDLE hVessel) {
  World* world = World::Current();
  return world != nullptr ? world->SetFocus(hVessel) : nullptr;
}

FILEHANDLE oapiOpenFile(const char* fname, FileAccessMode mode, PathRoot root) {
  World* world = World::Current();
  return world != nullptr ? world->Files().OpenConfig(fname, mode, root) : nullptr;
}

void oapiCloseFile(FILEHANDLE file, FileAccessMode /*mode*/) {
  if (World* world = World::Current()) {
    world->Files().Close(file);
  }
}

bool oapiReadItem_string(FILEHANDLE file, const char* item, char* value) {
  World* world = World::Current();
  return world != nullptr && world->Files().ReadItem(file, item, value);
}

bool oapiReadScenario_nextline(FILEHANDLE scn, char*& line) {
  World* world = World::Current();
  return world != nullptr && world->Files().NextScenarioLine(scn, line);
}

MESHHANDLE oapiLoadMeshGlobal(const char* fname) {
  World* world = World::Current();
  return world != nullptr ? world->Meshes().Load(fname) : nullptr;
}

NOTEHANDLE oapiCreateAnnotation(bool exclusive, double size, const VECTOR3& colour) {
  World* world = World::Current();
  return world != nullptr ? world->Notes().Create(exclusive, size, colour) : nullptr;
}

void oapiAnnotationSetPos(NOTEHANDLE hNote, double x1, double y1, double x2, double y2) {
  World* world = World::Current();
  Annotation* note = world != nullptr ? world->Notes().Find(hNote) : nullptr;
  if (note != nullptr) {
    note->x1 = x1;
    note->y1 = y1;
    note->x2 = x2;
    note->y2 = y2;
  }
}
