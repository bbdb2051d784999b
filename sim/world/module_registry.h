// The vessel-class modules of a run: each loaded once, by class name, from Modules/ under the
// root folder, and unloaded at the end so that its detach path runs.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/base/diagnostics.h"
#include "sim/platform/crash_report.h"
#include "sim/platform/module_loader.h"
#include "sim/world/root_folder.h"
#include "simulator_api/vessel_api.h"

struct LoadedModule {
  std::string className;
  std::filesystem::path file;
  ReportedModule reported;  ///< file, as a crash or an escaped exception names it
  ModuleLibrary library;
  VESSEL* (*createVessel)(OBJHANDLE, int) = nullptr;  ///< ovcInit
  void (*destroyVessel)(VESSEL*) = nullptr;           ///< ovcExit
  int version = 0;                                    ///< what GetModuleVersion announced
  std::string date;                                   ///< what ModuleDate announced
  bool announcedItself = false;                       ///< InitLib named this module's handle
};

class ModuleRegistry {
 public:
  /// With a time limit (seconds), each module file is loaded first in a process of its own
  /// (RunLoadCheck; the executable must serve the check, as corvane-sim does), and loaded here
  /// only if it loaded there; without one, it is loaded here only.
  ModuleRegistry(const RootFolder& root, const Diagnostics& diagnostics, std::optional<double> loadCheckTimeLimit);
  ~ModuleRegistry();
  ModuleRegistry(const ModuleRegistry&) = delete;
  ModuleRegistry& operator=(const ModuleRegistry&) = delete;

  /// The module of className, loaded now if it is not yet. A missing file or export throws
  /// UserError naming it.
  LoadedModule& Load(std::string_view className);

  /// Notes a module's announcement through InitLib, which it makes while it is being loaded.
  void Announce(HINSTANCE module);

  /// Unloads every module, the last loaded first.
  void UnloadAll();

  const std::vector<std::unique_ptr<LoadedModule>>& Modules() const { return modules_; }

 private:
  const RootFolder& root_;
  const Diagnostics& diagnostics_;
  std::optional<double> loadCheckTimeLimit_;
  std::vector<std::unique_ptr<LoadedModule>> modules_;  ///< in load order
  std::vector<HINSTANCE> announced_;                    ///< handles InitLib was given, in order
};
