// The files a module reads and writes through the host: configuration files opened by name,
// the current vessel's scenario block during its load callback, and the scenario being saved.
// A FILEHANDLE is the address of one of these records; only records open here are accepted.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "sim/base/diagnostics.h"
#include "sim/base/result.h"
#include "sim/formats/config_items.h"
#include "sim/formats/scenario.h"
#include "sim/world/root_folder.h"
#include "simulator_api/types.h"

class HostFiles {
 public:
  HostFiles(const RootFolder& root, const Diagnostics& diagnostics);

  /// A configuration file under the folder root names; null, with a warning, if it cannot be.
  FILEHANDLE OpenConfig(const char* fname, FileAccessMode mode, PathRoot root);
  /// A configuration file that may be absent, under Config/: null, without a warning, if it is
  /// not there or cannot be reached.
  FILEHANDLE OpenOptionalConfig(const std::string& name);
  /// The block of a scenario vessel, served line by line to its load callback; block (a line
  /// number for each of its lines) lives as long as the file is open.
  FILEHANDLE OpenScenarioBlock(const VesselBlock& block, const std::string& source);
  /// A scenario being saved: what a save callback writes is appended to out.
  FILEHANDLE OpenScenarioOutput(std::string& out);
  void Close(FILEHANDLE file);

  /// The item's value into value (256 bytes); false, leaving value alone, if none fits.
  [[nodiscard]] bool ReadItem(FILEHANDLE file, const char* item, char* value);
  /// The next line of a scenario block, valid until the next call; false at the block's end.
  [[nodiscard]] bool NextScenarioLine(FILEHANDLE file, char*& line);
  /// Notes why a line of the scenario block being read could not be applied, at the place of the
  /// line last served; the first note of a block counts. False, noting nothing, when no scenario
  /// block is open.
  [[nodiscard]] bool NoteBlockError(std::string_view what);
  /// Whether every line of a scenario block could be applied: fails with the first error noted
  /// for it, "source:line: what".
  [[nodiscard]] Status BlockStatus(FILEHANDLE file) const;
  /// The text a saved scenario collects; null for other files.
  std::string* Output(FILEHANDLE file);

  std::size_t OpenCount() const { return open_.size(); }

 private:
  struct OpenFile {
    enum class Kind { Config, ScenarioBlock, ScenarioOutput } kind;
    std::string name;                    ///< as the module or scenario named it
    ConfigItems items;                   ///< Config
    const VesselBlock* block = nullptr;  ///< ScenarioBlock
    std::string source;                  ///< ScenarioBlock
    std::size_t nextLine = 0;            ///< ScenarioBlock
    std::string lineBuffer;              ///< ScenarioBlock: the line last handed out
    std::string error;                   ///< ScenarioBlock: the first line that could not be applied
    std::string* output = nullptr;       ///< ScenarioOutput
  };

  OpenFile* Find(FILEHANDLE file, const char* caller) const;
  /// Reads the configuration file at path, which name resolved to; null, with a warning, if it
  /// cannot be read.
  FILEHANDLE OpenResolvedConfig(const std::string& name, const std::filesystem::path& path);
  FILEHANDLE Register(std::unique_ptr<OpenFile> file);

  const RootFolder& root_;
  const Diagnostics& diagnostics_;
  std::map<const void*, std::unique_ptr<OpenFile>> open_;
};
