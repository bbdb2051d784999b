// Loading a module file and looking up its exports by plain name: the one place that knows the
// platform's loader. It includes no host header on purpose: the Windows branch needs
// <windows.h>, whose HINSTANCE and DWORD differ from the host's.
#pragma once

#include <filesystem>
#include <string>

#include "sim/base/result.h"
#include "sim/platform/module_binding.h"

/// Keeps the working folder out of the search for the DLLs that a module or the host loads by a
/// bare name (Windows; nothing to do elsewhere): called first thing at the start of the process.
void HardenLibrarySearch();

/// A module file opened once, read whole and found whole: what is checked and loaded from then
/// on, whatever another name is moved over its name or another writes into it meanwhile. On
/// Linux it is a descriptor, of the file or of a sealed copy of it, which the platform's loader
/// is given by its /proc/self/fd name; on Windows a handle that shares the file with readers
/// only, so that no writer changes it and no rename moves another over its name until it is
/// closed, after its load.
class ModuleFile {
 public:
  enum class Copy {
    None,    ///< the file itself
    Sealed,  ///< on Linux a copy in memory that no process can change, where the system makes one
  };

  /// Opens, reads and checks file; on failure the one line naming it and why.
  [[nodiscard]] static Result<ModuleFile> Open(const std::filesystem::path& file, Copy copy);
#if !defined(_WIN32)
  /// The same for the module file that descriptor holds open, named file in messages, which is
  /// the ModuleFile's to close from now on.
  [[nodiscard]] static Result<ModuleFile> Adopt(const std::filesystem::path& file, int descriptor);
  /// The descriptor the file is read and loaded by.
  int Descriptor() const { return descriptor_; }
#endif

  ModuleFile(ModuleFile&& other) noexcept;
  ModuleFile& operator=(ModuleFile&& other) = delete;
  ModuleFile(const ModuleFile&) = delete;
  ModuleFile& operator=(const ModuleFile&) = delete;
  ~ModuleFile();

  /// The name the file was opened by, as messages give it.
  const std::filesystem::path& Name() const { return name_; }

 private:
  friend class ModuleLibrary;
  ModuleFile() = default;

  std::filesystem::path name_;
  std::string image_;     ///< the file's bytes
  int descriptor_ = -1;   ///< Linux
  void* held_ = nullptr;  ///< Windows: the handle
};

class ModuleLibrary {
 public:
  using Function = void (*)();

  /// The file name ending of a module on this platform: ".so" or ".dll".
  static const char* FileSuffix();

  /// Loads the module file; the module's loader entry runs during the call. On failure the line
  /// that says why. A module that needs a host function this executable does not export, or
  /// that is bound by name to another executable, is refused before it is loaded. The library
  /// keeps what holds the file as long as the module is loaded (on Linux its descriptor, whose
  /// number names the module to the platform's loader).
  [[nodiscard]] static Result<ModuleLibrary> Open(ModuleFile file);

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
  void* handle_ = nullptr;
  ModuleAbi abi_ = ModuleAbi::Gcc;
  /// The descriptor the module was loaded by (Linux): kept open while it is loaded, so that no
  /// other file opened later gets its number, and with it the name of a module still loaded.
  int descriptor_ = -1;
};
