// Running corvane-sim as a user does, through the shell. The command is the launcher prefix
// and the executable, from CORVANE_E2E_LAUNCHER and CORVANE_E2E_SIM in the environment, else
// from what the build configured; so the same tests can run a cross-built simulator.
#pragma once

#include <string>
#include <vector>

struct SimResult {
  int exitCode = -1;
  std::string out;  ///< stdout
  std::string err;  ///< stderr
};

/// Which of the simulator's standard streams a run starts with closed (`<&-`, `>&-`, `2>&-`).
enum class ClosedStream { None, Input, Output, Error };

/// Runs the simulator with arguments in folder, capturing its output into files there; the
/// stream named closed is neither redirected nor captured (where CORVANE_E2E_WITHOUT_HANDLE names
/// the Windows starter tests/e2e/without_handle.cpp, the host is started through it with that
/// handle missing instead).
SimResult RunSim(const std::vector<std::string>& arguments, const std::string& folder,
                 ClosedStream closed = ClosedStream::None);

/// The simulator's executable the tests run (without its launcher).
std::string SimFile();
/// The module file the tests copy into their root folders.
std::string ModuleFile();
/// A module of class "Partial" that lacks the vessel factory.
std::string PartialModuleFile();
/// A module of class "Refused" whose load the system's loader refuses, without a crash.
std::string RefusedModuleFile();
/// A module of class "Rogue" that breaks the host's rules on request.
std::string RogueModuleFile();

/// The whole content of a file; empty if it cannot be read.
std::string ReadFile(const std::string& path);

/// Whether the simulator the tests run is built under AddressSanitizer, as the tests are: its
/// runtime reports some faults itself, takes more memory and reserves address space.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
inline constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
inline constexpr bool kSanitized = false;
#endif
