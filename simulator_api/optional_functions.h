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
// function, and a host that loads the module has them all.
#pragma once

#include <cstring>

#define OAPI_OPTIONAL_JOIN2(a, b) a##b
#define OAPI_OPTIONAL_JOIN(a, b) OAPI_OPTIONAL_JOIN2(a, b)

#if defined(_MSC_VER) && !defined(CORVANE_HOST_DEFINES_API)
#pragma section(".hostopt$m", read)
/// Marks function (its C++ name, qualified for a member: VESSEL::DefSetStateEx) as optional,
/// with instead, a sentence on what the module does where the host lacks it.
#define OAPI_OPTIONAL(function, instead)                                                         \
  __declspec(allocate(".hostopt$m")) __attribute__((used)) static const char OAPI_OPTIONAL_JOIN( \
      kOptionalHostFunction, __COUNTER__)[] = #function "\0" instead
#else
#define OAPI_OPTIONAL(function, instead) static_assert(sizeof(instead) > 1, "say what the module does instead")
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
