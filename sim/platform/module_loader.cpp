#include "sim/platform/module_loader.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "sim/platform/module_file_check.h"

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
    const std::string own = std::filesystem::path(std::wstring(ownPath, length)).filename().string();
    if (lstrcmpiA(own.c_str(), binding.importedFrom.c_str()) != 0) {
      return file.generic_string() + ": takes its host functions from " + binding.importedFrom +
             " by name, so it loads into that executable only, not into " + own;
    }
  }
  for (const std::string& name : binding.hostFunctions) {
    if (GetProcAddress(self, name.c_str()) == nullptr) {
      return file.generic_string() + ": needs the host function " + name + " in " + AbiName(binding.abi) +
             ", which this host does not provide";
    }
  }
  return "";
}

// Reads the module file's binding; false, with error set, for a file whose binding is unreadable
// or that this executable cannot serve.
bool ReadServedBinding(const std::filesystem::path& file, ModuleBinding& binding, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  const std::string image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::string problem;
  binding = ReadModuleBinding(image, problem);
  if (!problem.empty()) {
    error = file.generic_string() + ": " + problem;
    return false;
  }
  error = UnservedBinding(file, binding);
  return error.empty();
}

}  // namespace

const char* ModuleLibrary::FileSuffix() { return ".dll"; }

ModuleLibrary ModuleLibrary::Open(const std::filesystem::path& file, std::string& error) {
  ModuleLibrary library;
  error = ModuleFileProblem(file);
  if (!error.empty()) {
    return library;
  }
  ModuleBinding binding;
  if (!ReadServedBinding(file, binding, error)) {
    return library;
  }
  library.abi_ = binding.abi;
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
  std::ifstream in(file, std::ios::binary);
  char magic[2] = {};
  if (in.read(magic, sizeof magic) && magic[0] == 'M' && magic[1] == 'Z') {
    error =
        file.generic_string() + ": a module for Windows (a PE image), which this host cannot load: it loads ELF files";
    return library;
  }
  // Local binding keeps two modules' internals apart; their host symbols come from the executable.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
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
  __builtin_memcpy(&function, &symbol, sizeof function);
  return function;
}

void ModuleLibrary::Close() {
  if (handle_ != nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

#endif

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
