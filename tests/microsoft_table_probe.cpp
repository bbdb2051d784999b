// Compiled in Microsoft's ABI by a test (vessel_api_test.cpp), never linked: a class derived from
// VESSEL2, so that the compiler lays out and prints VESSEL2's table as the simulator's modules
// see it, and checks the sizes both sides rely on.
#include "simulator_api/vessel_api.h"

class TableProbe final : public VESSEL2 {
 public:
  explicit TableProbe(OBJHANDLE hVessel) : VESSEL2(hVessel, 1) {}
};

static_assert(sizeof(VESSEL) == 12, "VESSEL: the table pointer, the handle and the flight model");
static_assert(sizeof(VESSEL2) == sizeof(VESSEL) + kHostDataRoom + kHostDataGuard,
              "VESSEL2 adds callbacks and the host's room and its guard only");

void MakeTableProbe(OBJHANDLE hVessel) { TableProbe probe(hVessel); }
