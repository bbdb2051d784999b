#include "sim/platform/module_loader.h"

#include <string_view>
#include <utility>

#include "sim/base/text_fields.h"
#include "sim/platform/crash_report.h"
#include "sim/platform/load_check.h"
#include "sim/platform/module_file_check.h"
#include "sim/platform/system_error_text.h"
#include "sim/platform/utf8_names.h"

#if defined(_WIN32)
#include "binding/loaded_exports.h"
#endif

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#if defined(_WIN32)

namespace {

// Why this executable cannot serve the module's binding; empty when it can. Windows' loader
// does not say which import is missing, and wine lets a module with a missing import load and
// then stops the process at the first call to it: only a look at the file first tells.
std::string UnservedBinding(const std::filesystem::path& file, const ModuleBinding& binding) {
  HMODULE self = GetModuleHandleW(nullptr);
  if (!binding.importedFrom.empty()) {
    wchar_t ownPath[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, ownPath, MAX_PATH);
    const std::string own = Utf8Name(std::filesystem::path(std::wstring(ownPath, length)).filename());
    if (lstrcmpiA(own.c_str(), binding.importedFrom.c_str()) != 0) {
      return Utf8Name(file) + ": takes its host functions from " + Excerpt(binding.importedFrom) +
             " by name, so it loads into that executable only, not into " + own;
    }
  }
  // The same rules and code as the module's own start-up, against this executable's exports.
  const binding::LoadedImageExports exports(self);
  const std::vector<NeedVerdict> verdicts = CheckBinding(binding, exports);
  std::vector<const NeedVerdict*> unbound;
  for (const NeedVerdict& verdict : verdicts) {
    if (verdict.resolution == binding::Resolution::Unbindable) {
      unbound.push_back(&verdict);
    }
  }
  // A verdict on the host's callback table names the host's export, not a need of the module's.
  const auto named = [](const NeedVerdict& verdict) {
    return (verdict.hostTable ? "the host's " : "") + Excerpt(verdict.need) + " (" + verdict.text + ")";
  };
  if (unbound.size() == 1 && unbound.front()->hostTable) {
    return file.generic_string() + ": cannot be called through this host's callback table in " + AbiName(binding.abi) +
           ": " + named(*unbound.front());
  }
  if (unbound.size() == 1) {
    return Utf8Name(file) + ": needs the host function " + Excerpt(unbound.front()->need) + " in " +
           AbiName(binding.abi) + ", which this host cannot serve (" + unbound.front()->text + ")";
  }
  if (!unbound.empty()) {
    std::string message = Utf8Name(file) + ": needs " + std::to_string(unbound.size()) + " host functions in " +
                          AbiName(binding.abi) + " that this host cannot serve:";
    for (std::size_t i = 0; i < unbound.size(); ++i) {
      message += (i == 0 ? " " : "; ") + named(*unbound[i]);
    }
    return message;
  }
  return "";
}

// Reads the module file's binding from its bytes; false, with error set, for a file whose binding
// is unreadable or that this executable cannot serve.
bool ReadServedBinding(const std::filesystem::path& file, std::string_view image, ModuleBinding& binding,
                       std::string& error) {
  std::string problem;
  binding = ReadModuleBinding(image, problem);
  if (!problem.empty()) {
    error = Utf8Name(file) + ": " + problem;
    return false;
  }
  error = UnservedBinding(file, binding);
  return error.empty();
}

}  // namespace

const char* ModuleLibrary::FileSuffix() { return ".dll"; }

void ModuleLibrary::Load(const std::filesystem::path& file, std::string_view image, std::string& error) {
  if (image.compare(0, 4,
                    "\x7f"
                    "ELF") == 0) {
    error = Utf8Name(file) + ": a module for Linux (an ELF file), which this host cannot load: it loads Windows DLLs";
    return;
  }
  ModuleBinding binding;
  if (!ReadServedBinding(file, image, binding, error)) {
    return;
  }
  abi_ = binding.abi;
  // The altered search path lets a module find libraries next to itself, as the simulator does.
  // It needs an absolute name: with a relative one the search it alters is undefined.
  HMODULE module =
      LoadLibraryExW(std::filesystem::absolute(file).wstring().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    error = "cannot load " + Utf8Name(file) + ": " + SystemErrorText(GetLastError());
    return;
  }
  handle_ = reinterpret_cast<void*>(module);
  NoteModuleCode(handle_, file);
}

ModuleLibrary::Function ModuleLibrary::Find(const char* name) const {
  if (handle_ == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<Function>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
}

void ModuleLibrary::Close() {
  if (handle_ != nullptr) {
    // Its detach path runs in FreeLibrary: a crash there names the module still.
    FreeLibrary(reinterpret_cast<HMODULE>(handle_));
    ForgetModuleCode(handle_);
    handle_ = nullptr;
  }
}

#else

const char* ModuleLibrary::FileSuffix() { return ".so"; }

void ModuleLibrary::Load(const std::filesystem::path& file, std::string_view image, std::string& error) {
  if (image.compare(0, 2, "MZ") == 0) {
    error = Utf8Name(file) + ": a module for Windows (a PE image), which this host cannot load: it loads ELF files";
    return;
  }
  // Local binding keeps two modules' internals apart; their host symbols come from the executable.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    error = "cannot load " + Utf8Name(file) + ": " + (reason != nullptr ? reason : "unknown reason");
    return;
  }
  handle_ = handle;
  NoteModuleCode(handle_, file);
}

ModuleLibrary::Function ModuleLibrary::Find(const char* name) const {
  if (handle_ == nullptr) {
    return nullptr;
  }
  void* symbol = dlsym(handle_, name);
  Function function = nullptr;
  static_assert(sizeof function == sizeof symbol, "code and data pointers have one size");
  __builtin_memcpy(&function, &symbol, sizeof function);
  return function;
}

void ModuleLibrary::Close() {
  if (handle_ != nullptr) {
    // Its destructors and detach path run in dlclose: a crash there names the module still.
    dlclose(handle_);
    ForgetModuleCode(handle_);
    handle_ = nullptr;
  }
}

#endif

ModuleLibrary ModuleLibrary::Open(const std::filesystem::path& file, std::string& error) {
  ModuleLibrary library;
  std::string image;
  error = ModuleFileProblem(file, image);
  if (error.empty() && ModuleLoadsAreChecked()) {
    error = LoadCheckError(file);
  }
  if (error.empty()) {
    library.Load(file, image, error);
  }
  return library;
}

ModuleLibrary::ModuleLibrary(ModuleLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), abi_(other.abi_) {}

ModuleLibrary& ModuleLibrary::operator=(ModuleLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
    abi_ = other.abi_;
  }
  return *this;
}

ModuleLibrary::~ModuleLibrary() { Close(); }
