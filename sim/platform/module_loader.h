// Loading a module file and looking up its exports by plain name: the one place that knows the
// platform's loader. It includes no host header on purpose: the Windows branch needs
// <windows.h>, whose HINSTANCE and DWORD differ from the host's.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "sim/platform/module_binding.h"

/// Keeps the working folder out of the search for the DLLs that a module or the host loads by a
/// bare name (Windows; nothing to do elsewhere): called first thing at the start of the process.
void HardenLibrarySearch();

class ModuleLibrary {
 public:
  using Function = void (*)();

  /// The file name ending of a module on this platform: ".so" or ".dll".
  static const char* FileSuffix();

  /// Loads file; the module's loader entry runs during the call. On failure the result is not
  /// open and error says why. A module that needs a host function this executable does not
  /// export, or that is bound by name to another executable, is refused before it is loaded.
  /// The file is opened once, and that file is the one read, checked and loaded (on Linux by
  /// its descriptor; on Windows held open against writers and renames until loaded), whatever
  /// another name is moved over its name meanwhile.
  static ModuleLibrary Open(const std::filesystem::path& file, std::string& error);
#if !defined(_WIN32)
  /// The same for the module file that descriptor holds open, named file in messages. An open
  /// library keeps the descriptor, whose number names the module to the platform's loader, and
  /// closes it once the module is unloaded; a library that did not open leaves it to the caller.
  static ModuleLibrary OpenDescriptor(const std::filesystem::path& file, int descriptor, std::string& error);
#endif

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
  /// Reads, checks and loads the file, open as descriptor on Linux (-1 on Windows).
  static ModuleLibrary OpenOpened(const std::filesystem::path& file, int descriptor, std::string& error);
  /// Hands the file, whose bytes image holds and which is a whole module file, to the platform's
  /// loader (on Linux the one open as descriptor); on failure the library stays closed and error
  /// says why.
  void Load(const std::filesystem::path& file, int descriptor, std::string_view image, std::string& error);

  void* handle_ = nullptr;
  ModuleAbi abi_ = ModuleAbi::Gcc;
  /// The descriptor the module was loaded by (Linux): kept open while it is loaded, so that no
  /// other file opened later gets its number, and with it the name of a module still loaded.
  int descriptor_ = -1;
};
