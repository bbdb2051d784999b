// What a module file says, before it is loaded, about how it binds to its host: which C++ ABI
// its vessel objects speak, and which host functions it needs, by name. The host reads it from
// the file so that a module it cannot serve is refused with a message instead of loaded half
// bound: Windows' loader under wine, for one, lets a missing import through until its first call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The C++ ABI a module's vessel objects are laid out and called in: GCC's (the Itanium ABI, on
/// Linux and from MinGW-w64) or Microsoft's (the simulator's own on Windows). The two differ in
/// the callback table (Microsoft's has one destructor slot, GCC's two), in decorated names and
/// in how some values are returned.
enum class ModuleAbi : unsigned char { Gcc, Microsoft };

struct ModuleBinding {
  ModuleAbi abi = ModuleAbi::Gcc;
  /// The executable (or DLL) the module names as the source of its host functions, as the file
  /// writes it; empty when it binds by name at load time or needs no host function at all.
  std::string importedFrom;
  /// Every host function the module needs, by its decorated name, in the file's order.
  std::vector<std::string> hostFunctions;
};

/// The binding of the module image (a whole file's bytes). An ELF image speaks GCC's ABI and is
/// bound by the platform's loader, which checks its imports itself: its list stays empty. A PE
/// image with a ".hostfns" section binds at load time to the names listed there, in Microsoft's
/// ABI. A PE image that imports functions from an executable speaks the ABI its decorated names
/// show ("_Z..." GCC's, "?..." Microsoft's). A PE image with neither needs no host function and
/// is taken as Microsoft's. On a malformed image, problem says why and the result is empty.
ModuleBinding ReadModuleBinding(std::string_view image, std::string& problem);

/// "GCC's C++ ABI" or "Microsoft's C++ ABI", for messages.
const char* AbiName(ModuleAbi abi);
