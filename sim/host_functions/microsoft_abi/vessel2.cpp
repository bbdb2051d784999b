// VESSEL2's constructor and destructor for modules built in Microsoft's C++ ABI, and the
// callback table those modules' objects start with. Every other host function serves both ABIs
// as it is: members are called the same way in both on 32-bit Windows (this in ECX, arguments on
// the stack, popped by the callee), and no host function returns a structure by value, where the
// two differ; the executable exports each under its Microsoft name as well (exports.cmake). The
// constructor is the exception: Microsoft's returns this and sets Microsoft's table.
#include <cstddef>
#include <new>

#include "simulator_api/vessel_api.h"

namespace {

constexpr std::size_t kCallbackCount = kVessel2CallbackCount;

// Microsoft's layout of VESSEL2's table: the pointer to the run-time type information first (none
// crosses the boundary, so it is null), then the object points at the scalar deleting
// destructor, then at the callbacks in slot order.
void* microsoftTable[2 + kCallbackCount] = {};
bool microsoftTableFilled = false;

}  // namespace

// GCC calls thiscall on a free function a misuse, and applies it all the same: that is the
// point here, since these stand in for members.
#pragma GCC diagnostic ignored "-Wattributes"

extern "C" {

/// Slot 0 of Microsoft's table: destroys a VESSEL2 and returns it. The memory is not freed even
/// when the flags ask for it: only the module that allocated an object can free it, and a module
/// always deletes its own, most derived, objects through its own table.
__attribute__((thiscall)) void* CorvaneMicrosoftDeleteVESSEL2(VESSEL2* self, unsigned /*flags*/) {
  self->VESSEL2::~VESSEL2();
  return self;
}

/// VESSEL2's constructor as Microsoft's ABI has it, for a module's object under construction:
/// the host's own constructor, then Microsoft's table in place of GCC's, then this returned.
__attribute__((thiscall)) VESSEL2* CorvaneMicrosoftConstructVESSEL2(VESSEL2* self, OBJHANDLE hVessel, int fmodel) {
  new (self) VESSEL2(hVessel, fmodel);
  if (!microsoftTableFilled) {
    // GCC's table of the object just made holds the host's callback defaults after its two
    // destructor entries, in the same slot order: the same functions serve both tables.
    void* const* gccTable = *reinterpret_cast<void* const* const*>(self);
    microsoftTable[1] = reinterpret_cast<void*>(&CorvaneMicrosoftDeleteVESSEL2);
    for (std::size_t slot = 0; slot < kCallbackCount; ++slot) {
      microsoftTable[2 + slot] = gccTable[2 + slot];
    }
    microsoftTableFilled = true;
  }
  *reinterpret_cast<void**>(self) = &microsoftTable[1];
  return self;
}

/// VESSEL2's destructor as a Microsoft-ABI module's own destructor calls it.
__attribute__((thiscall)) void CorvaneMicrosoftDestroyVESSEL2(VESSEL2* self) { self->VESSEL2::~VESSEL2(); }

}  // extern "C"
