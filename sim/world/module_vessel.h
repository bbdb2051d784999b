// A module's vessel object as the host calls it: through the callback table of the C++ ABI its
// module was built in. GCC's table (the host's own, on Linux and from MinGW-w64) is called as a
// virtual call; Microsoft's, which the simulator's modules speak on Windows, has one destructor
// slot where GCC's has two, so the callbacks sit one slot earlier and are called through it.
// The method names are the callbacks', so the host's call sites read as calls on the table:
// vessel.callbacks.AfterStep(...).
#pragma once

#include <cstddef>
#include <utility>

#include "sim/base/user_error.h"
#include "sim/platform/crash_report.h"
#include "sim/platform/module_binding.h"
#include "simulator_api/vessel_api.h"

#if defined(_WIN32) && defined(__i386__)
#define CORVANE_HOST_CALLS_MICROSOFT_ABI 1
#else
#define CORVANE_HOST_CALLS_MICROSOFT_ABI 0
#endif

/// An exception a module let out of one of its callbacks or entries: the run ends with its line.
class EscapedException : public UserError {
 public:
  using UserError::UserError;
};

/// From a handler of the exception that escaped the call into a module noted now
/// (ModuleCallNote): throws it as an EscapedException naming the module and its entry.
[[noreturn]] void ThrowEscapedException();

/// Calls entry, a call of the module's entry named name (ovcInit, InitModule), noted as such
/// for the crash report, with an exception out of it thrown as an EscapedException.
template <typename Entry>
auto CallModuleEntry(const ReportedModule& module, const char* name, Entry&& entry) {
  const ModuleCallNote call(module, name);
  try {
    return std::forward<Entry>(entry)();
  } catch (...) {
    ThrowEscapedException();
  }
}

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
  // One method for every callback of the list (simulator_api/vessel_api.h), named as the
  // callback is, calling it through the module's table in the module's ABI.
  // The parameter types go in as a list in parentheses, which is all they can be.
  // NOLINTBEGIN(bugprone-macro-parentheses)
#define CORVANE_CALL_THROUGH_TABLE(slot, result, name, parameters)                \
  template <typename... Arguments>                                                \
  result name(Arguments&&... arguments) const {                                   \
    return Call(static_cast<result(VESSEL2::*) parameters>(&VESSEL2::name), slot, \
                std::forward<Arguments>(arguments)...);                           \
  }
  // NOLINTEND(bugprone-macro-parentheses)
  VESSEL2_CALLBACKS(CORVANE_CALL_THROUGH_TABLE, CORVANE_CALL_THROUGH_TABLE)
#undef CORVANE_CALL_THROUGH_TABLE

 private:
  // An exception out of the module's code is caught here, in the host's frame, where the
  // module's ABI lets it be (GCC's); with unwinding by tables the path with none costs nothing.
  template <typename Result, typename... Parameters, typename... Arguments>
  Result Call(Result (VESSEL2::*callback)(Parameters...), std::size_t slot, Arguments&&... arguments) const {
    try {
      return CallThroughTable(callback, slot, std::forward<Arguments>(arguments)...);
    } catch (...) {
      ThrowEscapedException();
    }
  }

  template <typename Result, typename... Parameters, typename... Arguments>
  Result CallThroughTable(Result (VESSEL2::*callback)(Parameters...), std::size_t slot,
                          Arguments&&... arguments) const {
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
      return table[1 + slot](object_, std::forward<Arguments>(arguments)...);
    }
#else
    static_cast<void>(slot);
#endif
    return (object_->*callback)(std::forward<Arguments>(arguments)...);
  }

  VESSEL2* object_ = nullptr;
#if CORVANE_HOST_CALLS_MICROSOFT_ABI
  bool microsoft_ = false;
#endif
};
