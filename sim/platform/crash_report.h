// The host's last word when it crashes: a fault in a module's code, or its own, ends the process
// after one line on stderr that names the fault and the module whose code it was in, instead of
// no word at all. Output files are complete or not there (pending_file.h), so nothing is lost
// that the line would have to mention.
#pragma once

#include <filesystem>

/// From now on a crash of this process writes one line before it ends:
/// "corvane-sim: error: crashed (SIGSEGV) in the module Modules/Corvane.so". On Linux the
/// fault's own end follows (the signal's default action, a sanitizer's report, a core dump); on
/// Windows the process ends at once with the exception's code as its exit status, with no
/// debugger started and no dialog.
void ReportCrashes();

/// Notes the code of the module the platform's loader just loaded as handle, so that a crash in
/// it names file.
void NoteModuleCode(void* handle, const std::filesystem::path& file);
/// Forgets the module's code, before it is unloaded.
void ForgetModuleCode(void* handle);
/// Notes that the platform's loader is loading file, until ForgetModuleLoading: a crash
/// meanwhile, in the loader or in the module's load-time code, names file, whose code is not
/// known yet.
void NoteModuleLoading(const std::filesystem::path& file);
void ForgetModuleLoading();
