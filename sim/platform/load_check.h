// A module file loaded once in a process of its own before the host loads it: a file that is
// whole but corrupt, or a module whose load-time code crashes, stops, loops or exits, ends that
// process and not the host, which then names the file and what happened. The process is the
// host's own executable run again with a hidden option (so a Windows module binds there to the
// same host functions); it loads the module, runs its loader entry, unloads it, and says how the
// load went on a channel of its own, which the module's code does not share: whatever the module
// writes to the standard streams is never taken for the process's word.
#pragma once

#include <optional>

#include "sim/base/result.h"
#include "sim/platform/module_loader.h"

/// The hidden option that makes the host load one module file and exit: `OPTION FILE`, by hand;
/// the host adds the descriptors of the file and of the outcome's channel, and the run's nonce.
inline constexpr const char kLoadCheckOption[] = "--internal-load-check";

/// How long the checking process may take by default before the load counts as one that does
/// not finish, in seconds (corvane-sim's --load-timeout).
inline constexpr double kDefaultLoadTimeLimit = 30;

/// Serves a load check if the command line asks for one (argv[1] is kLoadCheckOption): loads
/// the file, with the fault signals and exceptions at their default, so that the asking host
/// sees them as they are, and returns the exit status: 0 when the check was done (whatever its
/// outcome, which goes on the host's channel; by hand: a refused load's line on stderr and 1),
/// 2 with one line on stderr for a command line that is not one. Nothing if the command line is
/// another.
std::optional<int> ServeLoadCheck(int argc, char** argv);

/// Loads file in a process of its own, which is given timeLimit seconds (positive) to load the
/// module, unload it and end: success if the module loaded there (the host may then load it
/// itself). On Linux the process loads the file that file's descriptor holds open, the one the
/// host checked and will load; on Windows it loads the file by name, which file holds open
/// against writers and renames until the host's own load is done. Else the one error line for
/// the file: the failed load's own, as ModuleLibrary::Open gives it, if the loader refused the
/// module there (the host must not load it again: its refused start-up code may well do harm
/// outside that process's guard), or the file's name and what ended the process, such as
/// "crashed the loader (SIGSEGV)", "crashed the loader (EXCEPTION_ACCESS_VIOLATION, ...)",
/// "stopped the loader (SIGSTOP)", "did not finish loading within 30 s". The process and every
/// process it started in its group (on Windows: in its job) are ended before this returns; the
/// checking process also ends when the host does. On Linux SIGCHLD is set to its default first,
/// so that the host can wait for the process it started.
[[nodiscard]] Status RunLoadCheck(const ModuleFile& file, double timeLimit);
