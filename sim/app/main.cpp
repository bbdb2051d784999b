// corvane-sim: the headless stand-in host. Reads the command line and a scenario, loads the
// vessel modules, flies, and writes the event log, CSV, SVG and saved scenario asked for.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/app/demo_scenario.h"
#include "sim/app/options.h"
#include "sim/app/progress.h"
#include "sim/base/date_code.h"
#include "sim/base/text_fields.h"
#include "sim/base/user_error.h"
#include "sim/output/csv_writer.h"
#include "sim/output/output_file.h"
#include "sim/output/scenario_writer.h"
#include "sim/output/svg_writer.h"
#include "sim/output/track_recorder.h"
#include "sim/platform/executable_path.h"
#include "sim/platform/file_contents.h"
#include "sim/world/flight.h"
#include "sim/world/world.h"

namespace {

constexpr std::size_t kSummaryVessels = 10;

// The date of the simulator's module interface that simulator_api/ declares and this host implements; a
// module built for it announces Date2Int of this date from GetModuleVersion.
constexpr const char* kInterfaceDate = "Aug 30 2010";

std::string VersionText() {
  return std::string("corvane-sim ") + CORVANE_VERSION + "\nmodule interface " +
         std::to_string(DateCodeFromText(kInterfaceDate)) + " (" + kInterfaceDate + ")\n";
}

std::string Short(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string ReadScenarioFile(const std::string& path) {
  std::string text;
  const std::string problem = ReadFileContents(path, text);
  if (!problem.empty()) {
    throw UserError(path + ": cannot read the scenario file: " + problem);
  }
  return text;
}

std::unique_ptr<OutputFile> OpenOutput(const std::optional<std::string>& path, const char* option) {
  return path ? std::make_unique<OutputFile>(*path, option) : nullptr;
}

// Two outputs written to one file would overwrite each other, and the second commit would
// find its temporary gone: refused before anything is written.
void RefuseSharedOutputs(const Options& options) {
  const std::pair<const char*, const std::optional<std::string>*> outputs[] = {
      {"--csv", &options.csv}, {"--svg", &options.svg}, {"--save", &options.save}};
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    for (std::size_t j = i + 1; j < std::size(outputs); ++j) {
      const std::optional<std::string>& first = *outputs[i].second;
      const std::optional<std::string>& second = *outputs[j].second;
      if (first && second && NameOneFile(*first, *second)) {
        throw UserError(std::string("options ") + outputs[i].first + " " + *first + " and " + outputs[j].first + " " +
                        *second + " name one file; each output needs a file of its own");
      }
    }
  }
}

void LogSummary(const World& world, const Diagnostics& diagnostics, double stepLength) {
  std::size_t created = 0;
  for (const SimObject* vessel : world.Vessels()) {
    created += vessel->createdDuringRun ? 1 : 0;
  }
  diagnostics.Log("summary: " + std::to_string(world.StepsDone()) + " steps of " + Short(stepLength) +
                  " s, ending at t=" + Short(world.Time()) + " s; " + std::to_string(world.Bodies().size()) +
                  " bodies, " + std::to_string(world.Vessels().size()) + " vessels (" + std::to_string(created) +
                  " created in flight); focus " + (world.Focus() ? world.Focus()->name : std::string("-")));
  const std::vector<SimObject*>& vessels = world.Vessels();
  for (std::size_t i = 0; i < vessels.size() && i < kSummaryVessels; ++i) {
    const SimObject& vessel = *vessels[i];
    const VECTOR3 p = world.GlobalPosition(vessel);
    const VECTOR3 v = world.GlobalVelocity(vessel);
    diagnostics.Log("  " + vessel.name + " (" + vessel.className + ", id " + std::to_string(vessel.id) +
                    "): global position (" + Short(p.x) + ", " + Short(p.y) + ", " + Short(p.z) + ") m, velocity (" +
                    Short(v.x) + ", " + Short(v.y) + ", " + Short(v.z) + ") m/s, +z axis (" +
                    Short(vessel.rotation.m13) + ", " + Short(vessel.rotation.m23) + ", " + Short(vessel.rotation.m33) +
                    ")");
  }
  if (vessels.size() > kSummaryVessels) {
    diagnostics.Log("  and " + std::to_string(vessels.size() - kSummaryVessels) + " more vessels");
  }
}

int Run(const std::vector<std::string>& arguments, const char* argv0) {
  const Options options = ParseOptions(arguments);
  if (options.help) {
    std::cout << HelpText();
    return 0;
  }
  if (options.version) {
    std::cout << VersionText();
    return 0;
  }
  const std::filesystem::path root = options.root ? std::filesystem::path(*options.root) : ExecutableFolder(argv0);
  if (!std::filesystem::is_directory(root)) {
    throw UserError("option --root " + root.generic_string() + ": not a folder");
  }
  const Scenario scenario = options.scenario ? ParseScenario(ReadScenarioFile(*options.scenario), *options.scenario)
                                             : ParseScenario(DemoScenarioText(), "built-in demo (Scenarios/Demo.scn)");
  FlightPlan plan;
  plan.steps = options.steps.value_or(scenario.steps);
  plan.stepLength = options.stepLength.value_or(scenario.stepLength);
  plan.keys = options.keys ? ParseKeyScript(*options.keys, "option --keys")
                           : ParseKeyScript(scenario.keys, scenario.source + ":" + std::to_string(scenario.keysLine));

  RefuseSharedOutputs(options);
  // Opened before the flight, so that an unwritable file stops the run before it starts.
  // The analyzer loses track of make_unique's result when a later constructor throws.
  // NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
  std::unique_ptr<OutputFile> csvFile = OpenOutput(options.csv, "option --csv");
  std::unique_ptr<OutputFile> svgFile = OpenOutput(options.svg, "option --svg");
  std::unique_ptr<OutputFile> saveFile = OpenOutput(options.save, "option --save");
  // NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)

  WorldSettings settings;
  settings.root = root;
  Progress progress(plan.steps);
  settings.diagnostics.log = options.quiet ? nullptr : &std::cout;
  settings.diagnostics.warnings = &std::cerr;
  settings.diagnostics.beforeLine = [&progress] { progress.Clear(); };
  settings.startTime = scenario.time;
  settings.startMjd = scenario.mjd;
  for (const FaultRule& rule : options.faults) {
    settings.faults.Add(rule);
  }
  const Diagnostics diagnostics = settings.diagnostics;
  diagnostics.Log("corvane-sim: flying " + scenario.source + " from root folder " + root.generic_string() + ": " +
                  std::to_string(plan.steps) + " steps of " + Short(plan.stepLength) + " s");

  World world(settings);
  PopulateWorld(world, scenario);

  std::unique_ptr<CsvWriter> csv = csvFile ? std::make_unique<CsvWriter>(csvFile->Stream()) : nullptr;
  TrackRecorder tracks(plan.steps);
  tracks.Record(world);
  // A step that would overflow is not made; what was flown up to it is written out as usual,
  // and the run then ends with the error.
  std::optional<std::string> overflow;
  try {
    Fly(world, plan, [&](const World& flown) {
      if (csv) {
        csv->WriteStep(flown);
      }
      if (svgFile) {
        tracks.Record(flown);
      }
      progress.Update(flown.StepsDone());
    });
  } catch (const StateOverflow& error) {
    overflow = std::string(error.what()) + "; the run stops after step " + std::to_string(world.StepsDone());
  }
  tracks.Record(world, true);
  if (saveFile) {
    saveFile->Stream() << WriteScenario(world, plan.stepLength, plan.steps);
  }
  if (svgFile) {
    const std::string title = "corvane-sim: " + scenario.source + ", " + std::to_string(world.StepsDone()) +
                              " steps to t = " + Short(world.Time()) + " s";
    WriteSvg(svgFile->Stream(), world, tracks, options.plane, title);
  }
  LogSummary(world, diagnostics, plan.stepLength);
  world.Shutdown();
  // The detach path runs during the shutdown: a module's last calls are checked as well.
  world.ThrowIfViolated();

  for (OutputFile* file : {csvFile.get(), svgFile.get(), saveFile.get()}) {
    if (file != nullptr) {
      file->Commit();
    }
  }
  if (overflow) {
    throw UserError(*overflow);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    return Run(arguments, argc > 0 ? argv[0] : nullptr);
  } catch (const std::exception& error) {  // a UserError, or the system's own: one line either way
    std::cout.flush();
    std::cerr << "corvane-sim: error: " << Excerpt(error.what(), kMessageLength) << '\n';
  }
  return 1;
}
