// Host functions a module may call that lie outside the interface's list of functions: a host
// written from that list alone lacks them. A module that uses one says so once, with what it
// does without it, and asks HostProvides before each use:
//
//   OAPI_OPTIONAL(oapiGetGlobalVel, "what the module does instead");
//   if (HostProvides(&oapiGetGlobalVel)) { ... }
//
// In the build in Microsoft's ABI, whose start-up binds the host functions itself, the mark goes
// into the module file (section ".hostopt": the C++ name, then the text, each NUL-terminated),
// so that the start-up loads the module without them, leaving their slots null, and a host's
// check can say what the module does instead. Elsewhere the platform's loader binds every host
// function, and a host that loads the module has them all. Either way the mark must name a
// function that the list of host functions (OAPI_FUNCTIONS, simulator_api/host_functions.h) has
// as optional: another does not compile.
#pragma once

#include <cstring>

#include "simulator_api/host_functions.h"

namespace oapi_optional {

constexpr bool SameText(const char* left, const char* right) {
  while (*left != '\0' && *left == *right) {
    ++left;
    ++right;
  }
  return *left == *right;
}

#define OAPI_OPTIONAL_FREE_NAMED(result, name, parameters, arguments, availability) \
  || (OAPI_IS_OPTIONAL(availability) && SameText(function, #name))
#define OAPI_OPTIONAL_MEMBER_NAMED(result, name, parameters, arguments, availability) \
  || (OAPI_IS_OPTIONAL(availability) && SameText(function, "VESSEL::" #name))
/// Whether function, a C++ name as OAPI_OPTIONAL takes it (VESSEL::DefSetStateEx for a member),
/// is a host function that the list has as optional.
constexpr bool IsOptionalHostFunction(const char* function) {
  return false OAPI_FUNCTIONS(OAPI_OPTIONAL_FREE_NAMED, OAPI_OPTIONAL_MEMBER_NAMED);
}
#undef OAPI_OPTIONAL_MEMBER_NAMED
#undef OAPI_OPTIONAL_FREE_NAMED

}  // namespace oapi_optional

#define OAPI_OPTIONAL_IS_LISTED(function)                         \
  static_assert(oapi_optional::IsOptionalHostFunction(#function), \
                #function " is no optional host function of OAPI_FUNCTIONS (simulator_api/host_functions.h)")

#define OAPI_OPTIONAL_JOIN2(a, b) a##b
#define OAPI_OPTIONAL_JOIN(a, b) OAPI_OPTIONAL_JOIN2(a, b)

#if defined(_MSC_VER) && !defined(CORVANE_HOST_DEFINES_API)
#pragma section(".hostopt$m", read)
/// Marks function (its C++ name, qualified for a member: VESSEL::DefSetStateEx) as optional,
/// with instead, a sentence on what the module does where the host lacks it.
#define OAPI_OPTIONAL(function, instead)                                                         \
  OAPI_OPTIONAL_IS_LISTED(function);                                                             \
  __declspec(allocate(".hostopt$m")) __attribute__((used)) static const char OAPI_OPTIONAL_JOIN( \
      kOptionalHostFunction, __COUNTER__)[] = #function "\0" instead
#else
#define OAPI_OPTIONAL(function, instead) \
  OAPI_OPTIONAL_IS_LISTED(function);     \
  static_assert(sizeof(instead) > 1, "say what the module does instead")
#endif

/// Whether the host bound function, a host function marked OAPI_OPTIONAL (a free function, or a
/// member through a pointer to it). A function the host lacks has a null address: its import slot
/// stays empty. The compiler must not assume that a declared function's address is never null,
/// so the comparison goes through a value it cannot see into.
template <typename Function>
bool HostProvides(Function function) {
  void* address = nullptr;
  static_assert(sizeof(Function) >= sizeof(address), "a pointer to a function or a plain member function");
  std::memcpy(&address, &function, sizeof address);
  __asm__("" : "+r"(address));
  return address != nullptr;
}
