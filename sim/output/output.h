// What every output of a run (the CSV table, the SVG picture, the saved scenario, ...) is: a
// read-only view of the world that writes one file. The run opens each output asked for on the
// command line before the flight, shows it the world before the first step and after every
// step, lets it write at the end, and commits its file once the world has shut down cleanly.
// Which outputs there are, and their options, is the table in sim/output/output_kinds.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sim/base/result.h"
#include "sim/formats/key_script.h"
#include "sim/world/world.h"

/// The values of the outputs' options as the command line gave them (the last one given of
/// each), by option name: "--csv" -> "out.csv", "--plane" -> "xy".
using OutputArguments = std::map<std::string, std::string, std::less<>>;

/// What an output is told about the run when it is opened.
struct RunOutline {
  std::string source;         ///< the scenario's source as messages name it
  std::uint64_t steps = 0;    ///< the steps the run is to make
  double stepLength = 1.0;    ///< s
  OutputArguments arguments;  ///< every output's option values, its own among them
};

/// What every output sees when the flight is over: after its last step, or before the step
/// that would have overflowed.
struct FlightEnd {
  const World& world;
  /// Each vessel's lines as its save callback wrote them, in World::Vessels() order; empty
  /// unless an output's kind asks for them (OutputKind::needsVesselStates).
  const std::vector<std::string>& vesselStates;
};

class Output {
 public:
  virtual ~Output() = default;
  /// The world as populated, before the first step.
  virtual void Begin(const World& /*world*/) {}
  /// After every step: the world, and the key events the step began with (keys[0..keyCount),
  /// in order). A vessel the step created is at the end of World::Vessels(), with
  /// createdDuringRun set; the focus is World::Focus().
  virtual void ObserveStep(const World& /*world*/, const KeyEvent* /*keys*/, std::size_t /*keyCount*/) {}
  /// Once, when the flight is over: writes what is still to be written.
  virtual void End(const FlightEnd& end) = 0;
};

/// One command-line option of an output: the one naming its file, or one of its settings.
struct OutputOption {
  const char* name;       ///< "--csv"
  const char* valueName;  ///< "FILE", shown in --help
  /// The help text; a line end in it continues it on a line of its own, indented.
  const char* help;
  /// Whether a value can be used: fails with why not (without "option NAME: "); null for an
  /// option that takes any value. Checked when the command line is read.
  Status (*check)(const std::string& value);
};

/// One kind of output, a row of the table in output_kinds.cpp.
struct OutputKind {
  OutputOption file;                   ///< the option that asks for it and names its file
  std::vector<OutputOption> settings;  ///< its own further options, listed after it in --help
  /// Whether its End reads FlightEnd::vesselStates: the run then has every vessel's save
  /// callback run (module code) before the outputs end.
  bool needsVesselStates = false;
  /// Makes the output, writing to out, which outlives it; run.arguments holds its settings
  /// (checked already), where given. OpenOutput<Kind> for a Kind constructed so.
  std::unique_ptr<Output> (*open)(std::ostream& out, const RunOutline& run);
};

/// An OutputKind's open for an Output constructed from the stream and the run's outline.
template <typename Kind>
std::unique_ptr<Output> OpenOutput(std::ostream& out, const RunOutline& run) {
  return std::make_unique<Kind>(out, run);
}
