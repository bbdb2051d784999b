// A module file loaded once in a process of its own before the host loads it: a file that is
// whole but corrupt, or a module whose load-time code crashes, ends that process and not the
// host, which then names the file and what happened. The process is the host's own executable
// run again with a hidden option (so a Windows module binds there to the same host functions);
// it loads the module, runs its loader entry, unloads it, and writes no output.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

/// The hidden option that makes the host load one module file and exit: `OPTION FILE`.
inline constexpr const char kLoadCheckOption[] = "--internal-load-check";

/// Serves a load check if the command line asks for one (argv[1] is kLoadCheckOption): loads
/// the file, with the fault signals and exceptions at their default, so that the asking host
/// sees them as they are, and returns the exit status. Nothing if the command line is another.
std::optional<int> ServeLoadCheck(int argc, char** argv);

/// From now on, ModuleLibrary::Open loads every module file in a process of its own first. Only
/// an executable that serves the check (corvane-sim) may ask for this.
void CheckModuleLoadsInAProcessOfTheirOwn();
/// Whether CheckModuleLoadsInAProcessOfTheirOwn was called.
bool ModuleLoadsAreChecked();

/// Loads file in a process of its own: empty if the module loaded there (the host may then load
/// it itself). Else the one error line for the file: the failed load's own, as
/// ModuleLibrary::Open gives it, if the loader refused the module there (the host must not load
/// it again: its refused start-up code may well do harm outside that process's guard), or the
/// file's name and what ended the process, such as "crashed the loader (SIGSEGV)" or
/// "crashed the loader (EXCEPTION_ACCESS_VIOLATION)".
std::string LoadCheckError(const std::filesystem::path& file);
