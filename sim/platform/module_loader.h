// Loading a module file and looking up its exports by plain name: the one place that knows the
// platform's loader. It includes no host header on purpose: the Windows branch needs
// <windows.h>, whose HINSTANCE and DWORD differ from the host's.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "sim/platform/module_binding.h"

class ModuleLibrary {
 public:
  using Function = void (*)();

  /// The file name ending of a module on this platform: ".so" or ".dll".
  static const char* FileSuffix();

  /// Loads file; the module's loader entry runs during the call. On failure the result is not
  /// open and error says why. A module that needs a host function this executable does not
  /// export, or that is bound by name to another executable, is refused before it is loaded.
  static ModuleLibrary Open(const std::filesystem::path& file, std::string& error);

  ModuleLibrary() = default;
  ModuleLibrary(ModuleLibrary&& other) noexcept;
  ModuleLibrary& operator=(ModuleLibrary&& other) noexcept;
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;
  ~ModuleLibrary();

  bool IsOpen() const { return handle_ != nullptr; }
  /// The loader's handle of the module: what the module's own loader entry was given.
  void* Handle() const { return handle_; }
  /// The export name, or null if the module has no such export.
  Function Find(const char* name) const;
  /// Unloads the module; its loader entry runs the detach path during the call.
  void Close();
  /// The C++ ABI the module's vessel objects speak, as its file shows.
  ModuleAbi Abi() const { return abi_; }

 private:
  /// Hands the file, whose bytes image holds and which is a whole module file, to the platform's
  /// loader; on failure the library stays closed and error says why.
  void Load(const std::filesystem::path& file, std::string_view image, std::string& error);

  void* handle_ = nullptr;
  ModuleAbi abi_ = ModuleAbi::Gcc;
};
