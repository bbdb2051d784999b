// A module's vessel object as the host calls it: through the callback table of the C++ ABI its
// module was built in. GCC's table (the host's own, on Linux and from MinGW-w64) is called as a
// virtual call; Microsoft's, which the simulator's modules speak on Windows, has one destructor
// slot where GCC's has two, so the callbacks sit one slot earlier and are called through it.
// The method names are the callbacks', so the host's call sites read as calls on the table.
#pragma once

#include <cstddef>

#include "sim/platform/module_binding.h"
#include "simulator_api/vessel_api.h"

#if defined(_WIN32) && defined(__i386__)
#define CORVANE_HOST_CALLS_MICROSOFT_ABI 1
#else
#define CORVANE_HOST_CALLS_MICROSOFT_ABI 0
#endif

/// The positions of the callbacks in VESSEL2's table, as the simulator numbers them.
enum class CallbackSlot : std::size_t {
  ConfigureClass = 0,
  SaveState = 1,
  LoadState = 2,
  SetStateEx = 3,
  PostCreation = 4,
  FocusChanged = 5,
  AfterStep = 7,
  OnBufferedKey = 20,
};

class ModuleVessel {
 public:
  ModuleVessel() = default;
  ModuleVessel(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): a vessel with no object
  /// object is what the module's ovcInit returned; it lives until the host calls ovcExit for it.
  ModuleVessel(VESSEL* object, ModuleAbi abi)
      : object_(static_cast<VESSEL2*>(object))
#if CORVANE_HOST_CALLS_MICROSOFT_ABI
        ,
        microsoft_(abi == ModuleAbi::Microsoft)
#endif
  {
    static_cast<void>(abi);
  }

  /// The module's object, to prefetch or compare; null when there is none.
  const void* Object() const { return object_; }
  friend bool operator==(const ModuleVessel& vessel, std::nullptr_t) { return vessel.object_ == nullptr; }
  friend bool operator!=(const ModuleVessel& vessel, std::nullptr_t) { return vessel.object_ != nullptr; }
  /// Lets a call site read vessel.callbacks->AfterStep(...), as on the table itself.
  const ModuleVessel* operator->() const { return this; }

  void ConfigureClass(FILEHANDLE cfg) const {
    return Call(&VESSEL2::ConfigureClass, CallbackSlot::ConfigureClass, cfg);
  }
  void SaveState(FILEHANDLE scn) const { return Call(&VESSEL2::SaveState, CallbackSlot::SaveState, scn); }
  void LoadState(FILEHANDLE scn, void* status) const {
    return Call(&VESSEL2::LoadState, CallbackSlot::LoadState, scn, status);
  }
  void clbkSetStateEx(const void* status) const {
    return Call(&VESSEL2::clbkSetStateEx, CallbackSlot::SetStateEx, status);
  }
  void clbkPostCreation() const { return Call(&VESSEL2::clbkPostCreation, CallbackSlot::PostCreation); }
  void clbkFocusChanged(bool getfocus, OBJHANDLE hNewVessel, OBJHANDLE hOldVessel) const {
    return Call(&VESSEL2::clbkFocusChanged, CallbackSlot::FocusChanged, getfocus, hNewVessel, hOldVessel);
  }
  void AfterStep(double simt, double simdt, double mjd) const {
    return Call(&VESSEL2::AfterStep, CallbackSlot::AfterStep, simt, simdt, mjd);
  }
  int OnBufferedKey(DWORD key, bool down, char* kstate) const {
    return Call(&VESSEL2::OnBufferedKey, CallbackSlot::OnBufferedKey, key, down, kstate);
  }

 private:
  template <typename Result, typename... Parameters, typename... Arguments>
  Result Call(Result (VESSEL2::*callback)(Parameters...), CallbackSlot slot, Arguments... arguments) const {
#if CORVANE_HOST_CALLS_MICROSOFT_ABI
    if (microsoft_) {
      // Microsoft's table: the scalar deleting destructor in entry 0, the callbacks after it in
      // slot order; each called with this in ECX, its arguments on the stack, popped by the callee.
#pragma GCC diagnostic push
      // GCC calls thiscall outside a class a misuse, and applies it all the same, as needed here.
#pragma GCC diagnostic ignored "-Wattributes"
      using Entry = Result(__attribute__((thiscall))*)(VESSEL2*, Parameters...);
#pragma GCC diagnostic pop
      const Entry* table = *reinterpret_cast<const Entry* const*>(object_);
      return table[1 + static_cast<std::size_t>(slot)](object_, arguments...);
    }
#else
    static_cast<void>(slot);
#endif
    return (object_->*callback)(arguments...);
  }

  VESSEL2* object_ = nullptr;
#if CORVANE_HOST_CALLS_MICROSOFT_ABI
  bool microsoft_ = false;
#endif
};
