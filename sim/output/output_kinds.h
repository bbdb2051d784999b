// Every output corvane-sim can write, one row each, and what follows from the rows: the
// options' help, the look-up of an option, and the outputs of one run.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/output/output.h"
#include "sim/output/output_file.h"

/// The rows, in the order of --help, of opening and of committing.
const std::vector<OutputKind>& OutputKinds();

/// The output option (a file's or a setting's) of this name; null if no output has one.
const OutputOption* FindOutputOption(std::string_view name);

/// The --help lines of every output's options, in the rows' order.
std::string OutputOptionsHelp();

/// The outputs one run asked for, each with its file.
class RunOutputs {
 public:
  /// Opens every output run.arguments names a file for, in the rows' order, and refuses two of
  /// them that name one file, as the names resolve for writing (links, dangling ones too). A
  /// file that cannot be written throws UserError naming its option; nothing is opened then.
  explicit RunOutputs(const RunOutline& run);

  /// Whether an output's End reads the vessels' saved states (FlightEnd::vesselStates).
  bool NeedVesselStates() const;
  // In this order, each once but ObserveStep (once per step): what each output is shown and
  // writes follows the order of the flight, and no file is written twice or put in place unwritten.
  void Begin(const World& world);
  void ObserveStep(const World& world, const KeyEvent* keys, std::size_t keyCount);
  void End(const FlightEnd& end);
  /// Puts every output in place, all of them or none: each is first written whole and flushed
  /// to the disk, and only then are they given their names, in the rows' order, with the
  /// signals held. A failure throws UserError; one while names change also names the files
  /// already replaced.
  void Commit();

 private:
  struct Opened {
    const OutputKind* kind;
    std::unique_ptr<OutputFile> file;
    std::unique_ptr<Output> output;
  };
  /// How far the run has come with its outputs.
  enum class Stage { Opened, Begun, Ended, Committed };

  std::vector<Opened> opened_;
  Stage stage_ = Stage::Opened;
};
