// The host functions of simulator_api/oapi.h, exported from the executable for the modules. Each one
// hands its work to the current world; without one they do nothing and return null or false.
// Every call is checked to come from the simulation's thread (HostServices::ForCall), and the services
// that can fail on purpose (sim/world/fault_injection.h) ask the world's fault plan first. Each is
// served through HostServices::Serve, so that no exception of the host's reaches the module.
#include <tuple>

#include "sim/base/date_code.h"
#include "sim/host_functions/host_services.h"
#include "simulator_api/oapi.h"
#include "simulator_api/vessel_api.h"

namespace {

// Every host function of the list is defined here or in vessel_api.cpp: without one, no host
// links.
[[gnu::used]] const auto kEveryHostFunction =
    std::make_tuple(OAPI_FUNCTIONS(OAPI_FREE_ADDRESS, OAPI_MEMBER_ADDRESS) nullptr);

}  // namespace

void InitLib(HINSTANCE hModule) {
  HostServices::Serve("InitLib", [&](const HostServices& world) {
    if (world) {
      world.AnnounceModule(hModule);
    }
  });
}

int Date2Int(const char* date) {
  return HostServices::Serve("Date2Int", 0, [&](const HostServices& /*world*/) { return DateCodeFromText(date); });
}

OBJHANDLE oapiGetObjectByName(const char* name) {
  return HostServices::Serve("oapiGetObjectByName", OBJHANDLE{nullptr}, [&](const HostServices& world) -> OBJHANDLE {
    if (!world || name == nullptr || world.InjectFault(FallibleService::FindObject)) {
      return nullptr;
    }
    return world.FindByName(name);
  });
}

void oapiGetGlobalPos(OBJHANDLE hObj, VECTOR3* pos) {
  HostServices::Serve("oapiGetGlobalPos", [&](const HostServices& world) {
    const SimObject* object = world ? world.FindObject(hObj) : nullptr;
    if (object != nullptr && pos != nullptr) {
      *pos = world.GlobalPosition(*object);
    }
  });
}

void oapiGetGlobalVel(OBJHANDLE hObj, VECTOR3* vel) {
  HostServices::Serve("oapiGetGlobalVel", [&](const HostServices& world) {
    const SimObject* object = world ? world.FindObject(hObj) : nullptr;
    if (object != nullptr && vel != nullptr) {
      *vel = world.GlobalVelocity(*object);
    }
  });
}

OBJHANDLE oapiCreateVesselEx(const char* name, const char* classname, const void* status) {
  return HostServices::Serve("oapiCreateVesselEx", OBJHANDLE{nullptr}, [&](const HostServices& world) -> OBJHANDLE {
    if (!world || name == nullptr || classname == nullptr || status == nullptr ||
        world.InjectFault(FallibleService::CreateVessel)) {
      return nullptr;
    }
    return world.CreateVessel(name, classname, *static_cast<const VESSELSTATUS2*>(status));
  });
}

OBJHANDLE oapiSetFocusObject(OBJHANDLE hVessel) {
  return HostServices::Serve("oapiSetFocusObject", OBJHANDLE{nullptr}, [&](const HostServices& world) -> OBJHANDLE {
    return world ? world.SetFocus(hVessel) : nullptr;
  });
}

FILEHANDLE oapiOpenFile(const char* fname, FileAccessMode mode, PathRoot root) {
  return HostServices::Serve("oapiOpenFile", FILEHANDLE{nullptr}, [&](const HostServices& world) -> FILEHANDLE {
    if (!world || world.InjectFault(FallibleService::OpenFile)) {
      return nullptr;
    }
    return world.Files().OpenConfig(fname, mode, root);
  });
}

void oapiCloseFile(FILEHANDLE file, FileAccessMode /*mode*/) {
  HostServices::Serve("oapiCloseFile", [&](const HostServices& world) {
    if (world) {
      world.Files().Close(file);
    }
  });
}

bool oapiReadItem_string(FILEHANDLE file, const char* item, char* value) {
  return HostServices::Serve("oapiReadItem_string", false, [&](const HostServices& world) {
    return world && !world.InjectFault(FallibleService::ReadItem) && world.Files().ReadItem(file, item, value);
  });
}

bool oapiReadScenario_nextline(FILEHANDLE scn, char*& line) {
  return HostServices::Serve("oapiReadScenario_nextline", false, [&](const HostServices& world) {
    return world && world.Files().NextScenarioLine(scn, line);
  });
}

MESHHANDLE oapiLoadMeshGlobal(const char* fname) {
  return HostServices::Serve("oapiLoadMeshGlobal", MESHHANDLE{nullptr}, [&](const HostServices& world) -> MESHHANDLE {
    if (!world || world.InjectFault(FallibleService::LoadMesh)) {
      return nullptr;
    }
    return world.Meshes().Load(fname);
  });
}

NOTEHANDLE oapiCreateAnnotation(bool exclusive, double size, const VECTOR3& colour) {
  return HostServices::Serve("oapiCreateAnnotation", NOTEHANDLE{nullptr}, [&](const HostServices& world) -> NOTEHANDLE {
    return world ? world.Notes().Create(exclusive, size, colour) : nullptr;
  });
}

void oapiAnnotationSetPos(NOTEHANDLE hNote, double x1, double y1, double x2, double y2) {
  HostServices::Serve("oapiAnnotationSetPos", [&](const HostServices& world) {
    Annotation* note = world ? world.Notes().Find(hNote) : nullptr;
    if (note != nullptr) {
      note->x1 = x1;
      note->y1 = y1;
      note->x2 = x2;
      note->y2 = y2;
    }
  });
}
