// corvane-sim's world behind the plain C calls of tests/hosts/core_calls.h, for test hosts of
// another make: each call goes to the host function of simulator_api/ that it stands for, so
// that a test host flies exactly as corvane-sim does.
#include <cstdlib>

#include "simulator_api/oapi.h"
#include "simulator_api/vessel_api.h"

// The declarations of the calls, in simulator_api/'s types.
#define CORVANE_CORE_DEFINES_CALLS
#include "tests/hosts/core_calls.h"

// corvane-sim's main, compiled into this DLL under this name.
int CorvaneSimMain(int argc, char** argv);

int CorvaneCoreRun(void) { return CorvaneSimMain(__argc, __argv); }

void* CorvaneCoreNewVessel(void* handle, int flightModel) { return new VESSEL(handle, flightModel); }

void CorvaneCoreDeleteVessel(void* vessel) { delete static_cast<VESSEL*>(vessel); }

#define CORVANE_CORE_DEFINE_FREE(result, name, parameters, arguments, availability) \
  result CorvaneCore_##name parameters { return ::name arguments; }
#define CORVANE_CORE_DEFINE_MEMBER(result, name, parameters, arguments, availability) \
  result CorvaneCore_VESSEL_##name CORVANE_CORE_SELF_AND(parameters) {                \
    return static_cast<const VESSEL*>(vessel)->name arguments;                        \
  }
OAPI_FUNCTIONS(CORVANE_CORE_DEFINE_FREE, CORVANE_CORE_DEFINE_MEMBER)
#undef CORVANE_CORE_DEFINE_MEMBER
#undef CORVANE_CORE_DEFINE_FREE
