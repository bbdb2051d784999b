/*
 * Loads a module's shared library, looks functions up in it and unloads it, through the Windows
 * API or dlopen depending on the platform. Open checks the file first and then loads it; on
 * failure it returns an object without a library and the reason in error. A null handle_ means
 * that nothing is open, which Find and Close accept. Moving hands the handle over, so one object
 * at a time is responsible for unloading.
 */
#include "sim/module_loader.h"

#include <utility>

#include "sim/module_file_check.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#if defined(_WIN32)

const char* ModuleLibrary::FileSuffix() { return ".dll"; }

ModuleLibrary ModuleLibrary::Open(const std::filesystem::path& file, std::string& error) {
  ModuleLibrary library;
  // Replaces whatever error held before, so an empty error after Open means success.
  error = ModuleFileProblem(file);
  if (!error.empty()) {
    return library;
  }
  // The altered search path lets a module find libraries next to itself, as the simulator does.
  HMODULE module = LoadLibraryExW(file.wstring().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) {
    error = "cannot load " + file.generic_string() + " (error " + std::to_string(GetLastError()) + ")";
    return library;
  }
  library.handle_ = reinterpret_cast<void*>(module);
  return library;
}

ModuleLibrary::Function ModuleLibrary::Find(const char* name) const {
  if (handle_ == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<Function>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name));
}

// Clearing handle_ lets Close run again without effect, as it does when the destructor follows an
// explicit Close. Functions got from Find must not be called once the library is unloaded.
void ModuleLibrary::Close() {
  if (handle_ != nullptr) {
    FreeLibrary(reinterpret_cast<HMODULE>(handle_));
    handle_ = nullptr;
  }
}

#else

const char* ModuleLibrary::FileSuffix() { return ".so"; }

ModuleLibrary ModuleLibrary::Open(const std::filesystem::path& file, std::string& error) {
  ModuleLibrary library;
  error = ModuleFileProblem(file);
  if (!error.empty()) {
    return library;
  }
  // Local binding keeps two modules' internals apart; their host symbols come from the executable.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror forgets its message once read, so it is called once and the pointer kept for both
    // the test and the text.
    const char* reason = dlerror();
    error = "cannot load " + file.generic_string() + ": " + (reason != nullptr ? reason : "unknown reason");
    return library;
  }
  library.handle_ = handle;
  return library;
}

ModuleLibrary::Function ModuleLibrary::Find(const char* name) const {
  if (handle_ == nullptr) {
    return nullptr;
  }
  void* symbol = dlsym(handle_, name);
  Function function = nullptr;
  static_assert(sizeof function == sizeof symbol, "code and data pointers have one size");
  // dlsym returns a data pointer; copying its bytes gives the function pointer without a cast
  // between the two kinds. A name that is not found comes out as null.
  __builtin_memcpy(&function, &symbol, sizeof function);
  return function;
}

// dlclose gives up one reference to the library, so each successful dlopen is matched by one call
// here.
void ModuleLibrary::Close() {
  if (handle_ != nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

#endif

ModuleLibrary::ModuleLibrary(ModuleLibrary&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

ModuleLibrary& ModuleLibrary::operator=(ModuleLibrary&& other) noexcept {
  // Close comes first so that the library held so far is not leaked. Without this test, moving an
  // object onto itself would unload its library and leave it empty.
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

ModuleLibrary::~ModuleLibrary() { Close(); }
