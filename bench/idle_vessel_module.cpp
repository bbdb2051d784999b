// The module file "Idle": vessels whose every callback is the host's do-nothing default. A step
// of a world of Idle vessels is the host's own share of a step: propagation and the after-step
// dispatch, with no module work behind it. HostStep/<n> flies it.
#include "simulator_api/oapi.h"
#include "simulator_api/vessel_api.h"

#define IDLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

class IdleVessel : public VESSEL2 {
 public:
  IdleVessel(OBJHANDLE hVessel, int flightModel) : VESSEL2(hVessel, flightModel) {}
};

}  // namespace

IDLE_EXPORT void InitModule(HINSTANCE hModule) { InitLib(hModule); }
IDLE_EXPORT void ExitModule(HINSTANCE /*hModule*/) {}
IDLE_EXPORT int GetModuleVersion() { return 1; }
IDLE_EXPORT const char* ModuleDate() { return __DATE__; }
IDLE_EXPORT VESSEL* ovcInit(OBJHANDLE hVessel, int flightModel) { return new IdleVessel(hVessel, flightModel); }
IDLE_EXPORT void ovcExit(VESSEL* vessel) { delete static_cast<IdleVessel*>(vessel); }
