// The plain C calls between a test host of another make (a Microsoft-ABI executable, tests/hosts/)
// and corvane-sim's world, built as the DLL corvane-sim-core.dll by MinGW-w64. The test host
// exports the host functions under its own declarations; each one hands its call on through
// these, so that nothing of either side's C++ ABI or object layout crosses here. The world runs
// as in corvane-sim, with the same command line, log and outputs.
//
// One call per host function of the list (OAPI_FUNCTIONS, simulator_api/host_functions.h), with
// that function's parameters: CorvaneCore_<name> for a free function, CorvaneCore_VESSEL_<name>
// for a member of VESSEL, which takes the world's own VESSEL object first. Whoever includes this
// declares the types the list names first: corvane-sim-core.dll those of simulator_api/, a test
// host its own (host_interface.h). Both are laid out alike, and a reference crosses as a pointer,
// so the two declarations of a call, C functions both, make the same call on 32-bit x86.
//
// Every vessel pointer here is the world's own VESSEL object made for a module's vessel under
// construction (CorvaneCoreNewVessel).
#pragma once

#include "simulator_api/host_functions.h"

#if defined(CORVANE_CORE_DEFINES_CALLS)
#define CORVANE_CORE_CALL extern "C" __declspec(dllexport)
#else
#define CORVANE_CORE_CALL extern "C" __declspec(dllimport)
#endif

/// Runs corvane-sim on the process's command line: its exit status.
CORVANE_CORE_CALL int CorvaneCoreRun(void);

/// The world's own VESSEL object for the vessel handle, made while that vessel's module builds
/// its object (inside ovcInit); freed by CorvaneCoreDeleteVessel.
CORVANE_CORE_CALL void* CorvaneCoreNewVessel(void* handle, int flightModel);
CORVANE_CORE_CALL void CorvaneCoreDeleteVessel(void* vessel);

/// A member's parameters with the world's VESSEL object first: CORVANE_CORE_SELF_AND((double x))
/// is (const void* vessel, double x), and CORVANE_CORE_SELF_AND(()) is (const void* vessel). The
/// language before C++20 has no way to drop a comma before nothing, so the empty list is told
/// apart by its first token: pasted between CORVANE_CORE_PARAMETERS and _NONE, nothing gives
/// the macro CORVANE_CORE_PARAMETERS_NONE, which puts a 1 second, and a parameter (each starts
/// with a name: a type or const) a name that is no macro, which leaves the 0 second.
#define CORVANE_CORE_SELF_AND(parameters) \
  CORVANE_CORE_PASTE(CORVANE_CORE_SELF_, CORVANE_CORE_HAS_NONE(parameters), ) parameters
#define CORVANE_CORE_SELF_0(...) (const void* vessel, __VA_ARGS__)
#define CORVANE_CORE_SELF_1() (const void* vessel)
#define CORVANE_CORE_HAS_NONE(parameters) CORVANE_CORE_SECOND_OF(CORVANE_CORE_FIRST_TOKEN_PROBE parameters, 0, ~)
#define CORVANE_CORE_FIRST_TOKEN_PROBE(...) \
  CORVANE_CORE_PASTE(CORVANE_CORE_PARAMETERS, CORVANE_CORE_FIRST(__VA_ARGS__, ~), _NONE)
#define CORVANE_CORE_PARAMETERS_NONE ~, 1
#define CORVANE_CORE_FIRST(first, ...) first
#define CORVANE_CORE_SECOND_OF(...) CORVANE_CORE_SECOND(__VA_ARGS__)
#define CORVANE_CORE_SECOND(first, second, ...) second
#define CORVANE_CORE_PASTE(left, middle, right) CORVANE_CORE_PASTE_TOKENS(left, middle, right)
#define CORVANE_CORE_PASTE_TOKENS(left, middle, right) left##middle##right

#define CORVANE_CORE_DECLARE_FREE(result, name, parameters, arguments, availability) \
  CORVANE_CORE_CALL result CorvaneCore_##name parameters;
#define CORVANE_CORE_DECLARE_MEMBER(result, name, parameters, arguments, availability) \
  CORVANE_CORE_CALL result CorvaneCore_VESSEL_##name CORVANE_CORE_SELF_AND(parameters);
OAPI_FUNCTIONS(CORVANE_CORE_DECLARE_FREE, CORVANE_CORE_DECLARE_MEMBER)
#undef CORVANE_CORE_DECLARE_MEMBER
#undef CORVANE_CORE_DECLARE_FREE
