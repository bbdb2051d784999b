// The host's last word when it crashes: a fault in a module's code, or its own, ends the process
// after one line on stderr that names the fault and the module whose code it was in, instead of
// no word at all. Output files are complete or not there (pending_file.h), so nothing is lost
// that the line would have to mention.
#pragma once

#include <atomic>
#include <exception>
#include <filesystem>
#include <string>

/// From now on a crash of this process writes one line before it ends:
/// "corvane-sim: error: crashed (SIGSEGV) in the module Modules/Corvane.so". On Linux the
/// fault's own end follows (the signal's default action, a sanitizer's report, a core dump); on
/// Windows the process ends at once with the exception's code as its exit status, with no
/// debugger started and no dialog. A fault outside any module's code while the host is in a
/// call into a module (ModuleCallNote), and an abort the process raised itself, name the module
/// called and its entry: "crashed (SIGABRT) in the module Modules/X.so, in its AfterStep". An
/// exception that ends the process (std::terminate) while a module is called is named as one
/// that module let out: "corvane-sim: error: the module Modules/X.so let an exception out of
/// its unload-time code: boom", and the process ends with exit status 1.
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

/// A module as the host's last word names it: its file, and the file in the form of every
/// message line, made once so that a crash handler can write it without formatting anything.
struct ReportedModule {
  ReportedModule() = default;
  explicit ReportedModule(const std::filesystem::path& file);
  std::filesystem::path file;
  char line[200] = {};
};

/// A call of the host into a module's code: the module, and the callback or entry it calls
/// ("AfterStep", "ovcInit", "unload-time code").
struct ModuleCall {
  const ReportedModule* module = nullptr;
  const char* entry = nullptr;
};

/// The innermost call into a module's code the host is in, or null: set on the simulation's
/// thread before every call and restored after it, read by the crash handlers.
extern std::atomic<const ModuleCall*> moduleCallUnderway;

/// "the module Modules/X.so let an exception out of its AfterStep: boom": the one line's text
/// for escaped, thrown out of call.
std::string EscapedExceptionMessage(const ModuleCall& call, const std::exception_ptr& escaped);

/// While it lives, the host is in a call of entry in module: a crash whose fault is in no
/// module's code (an abort, a jump to a null pointer, a fault in a library the module called)
/// names that module and entry. Two stores of a pointer, cheap enough for the callback of every
/// step.
class ModuleCallNote {
 public:
  ModuleCallNote(const ReportedModule& module, const char* entry) noexcept
      : call_{&module, entry}, outer_(moduleCallUnderway.load(std::memory_order_relaxed)) {
    moduleCallUnderway.store(&call_, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  ~ModuleCallNote() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    moduleCallUnderway.store(outer_, std::memory_order_relaxed);
  }
  ModuleCallNote(const ModuleCallNote&) = delete;
  ModuleCallNote& operator=(const ModuleCallNote&) = delete;

 private:
  ModuleCall call_;
  const ModuleCall* outer_;
};
