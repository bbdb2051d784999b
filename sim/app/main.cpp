// corvane-sim: the headless stand-in host. Reads the command line and a scenario, loads the
// vessel modules, flies, and writes the event log and the outputs asked for (the table in
// sim/output/output_kinds.cpp).
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/app/binding_check.h"
#include "sim/app/demo_scenario.h"
#include "sim/app/options.h"
#include "sim/app/progress.h"
#include "sim/base/date_code.h"
#include "sim/base/diagnostics.h"
#include "sim/base/number_format.h"
#include "sim/base/result.h"
#include "sim/base/user_error.h"
#include "sim/output/closest_approaches.h"
#include "sim/output/output_kinds.h"
#include "sim/platform/crash_report.h"
#include "sim/platform/executable_path.h"
#include "sim/platform/file_contents.h"
#include "sim/platform/load_check.h"
#include "sim/platform/module_loader.h"
#include "sim/platform/real_path.h"
#include "sim/platform/standard_streams.h"
#include "sim/platform/utf8_names.h"
#include "sim/world/flight.h"
#include "sim/world/world.h"
#include "simulator_api/module_exports.h"

namespace {

constexpr std::size_t kSummaryVessels = 10;

std::string VersionText() {
  return std::string("corvane-sim ") + CORVANE_VERSION + "\nmodule interface " +
         std::to_string(DateCodeFromText(kInterfaceDate)) + " (" + kInterfaceDate + ")\n";
}

std::string ReadScenarioFile(const std::string& path) {
  Result<std::string> read = ReadFileContents(PathFromUtf8(path), kScenarioFileLimit);
  if (!read) {
    throw UserError(path + ": cannot read the scenario file: " + read.error());
  }
  return std::move(*read);
}

void LogSummary(const World& world, const ClosestApproaches& approaches, const Diagnostics& diagnostics,
                double stepLength) {
  std::size_t created = 0;
  for (const SimObject* vessel : world.Vessels()) {
    created += vessel->createdDuringRun ? 1 : 0;
  }
  diagnostics.Log("summary: " + CountOf(world.StepsDone(), "step", "steps") + " of " + ShortNumber(stepLength) +
                  " s, ending at t=" + ShortNumber(world.Time()) + " s; " +
                  CountOf(world.Bodies().size(), "body", "bodies") + ", " +
                  CountOf(world.Vessels().size(), "vessel", "vessels") + " (" + std::to_string(created) +
                  " created in flight); focus " + (world.Focus() ? world.Focus()->name : std::string("-")));
  const std::vector<SimObject*>& vessels = world.Vessels();
  for (std::size_t i = 0; i < vessels.size() && i < kSummaryVessels; ++i) {
    const SimObject& vessel = *vessels[i];
    const VECTOR3 p = world.GlobalPosition(vessel);
    const VECTOR3 v = world.GlobalVelocity(vessel);
    diagnostics.Log("  " + vessel.name + " (" + vessel.className + ", id " + std::to_string(vessel.id) +
                    "): global position (" + ShortNumber(p.x) + ", " + ShortNumber(p.y) + ", " + ShortNumber(p.z) +
                    ") m, velocity (" + ShortNumber(v.x) + ", " + ShortNumber(v.y) + ", " + ShortNumber(v.z) +
                    ") m/s, +z axis (" + ShortNumber(vessel.rotation.m13) + ", " + ShortNumber(vessel.rotation.m23) +
                    ", " + ShortNumber(vessel.rotation.m33) + ")");
    for (const ClosestApproach& approach : approaches.Of(vessel)) {
      diagnostics.Log("    closest approach to " + approach.objectName + ": " + ShortNumber(approach.distance) +
                      " m at t=" + ShortNumber(approach.time) + " s");
    }
  }
  if (vessels.size() > kSummaryVessels) {
    diagnostics.Log("  and " + CountOf(vessels.size() - kSummaryVessels, "more vessel", "more vessels"));
  }
}

// The scenario the options name, or the built-in demo.
Scenario ReadScenario(const Options& options) {
  Result<Scenario> scenario = options.scenario
                                  ? ParseScenario(ReadScenarioFile(*options.scenario), *options.scenario)
                                  : ParseScenario(DemoScenarioText(), "built-in demo (Scenarios/Demo.scn)");
  if (!scenario) {
    throw UserError(scenario.error());
  }
  return std::move(scenario).value();
}

// The steps, step length and key events: the options' where given, the scenario's otherwise.
FlightPlan PlanOf(const Options& options, const Scenario& scenario) {
  FlightPlan plan;
  plan.steps = options.steps.value_or(scenario.steps);
  plan.stepLength = options.stepLength.value_or(scenario.stepLength);
  Result<std::vector<KeyEvent>> keys = ParseKeyScript(options.keys ? *options.keys : scenario.keys);
  if (!keys) {
    throw UserError(
        (options.keys ? std::string("option --keys") : scenario.source + ":" + std::to_string(scenario.keysLine)) +
        ": " + keys.error());
  }
  plan.keys = std::move(keys).value();
  return plan;
}

// The world's settings: its root folder, the event log (cleared of the progress line before each
// line), the scenario's start and the faults asked for.
WorldSettings SettingsOf(const Options& options, const Scenario& scenario, const std::filesystem::path& root,
                         Progress& progress) {
  WorldSettings settings;
  settings.root = root;
  settings.diagnostics.log = options.quiet ? nullptr : &std::cout;
  settings.diagnostics.warnings = &std::cerr;
  settings.diagnostics.beforeLine = [&progress] { progress.Clear(); };
  settings.startTime = scenario.time;
  settings.startMjd = scenario.mjd;
  settings.gravity = scenario.gravity;
  settings.loadCheckTimeLimit = options.loadTimeLimit;
  for (const FaultRule& rule : options.faults) {
    settings.faults.Add(rule);
  }
  return settings;
}

// Flies the plan with the outputs watching; a step that would overflow is not made, and the
// flight fails with its error, the flight up to it standing as flown.
Status FlyWatched(World& world, const FlightPlan& plan, RunOutputs& outputs, ClosestApproaches& approaches,
                  Progress& progress) {
  outputs.Begin(world);
  approaches.Observe(world);
  try {
    Fly(world, plan, [&](const World& flown, const KeyEvent* keys, std::size_t keyCount) {
      outputs.ObserveStep(flown, keys, keyCount);
      approaches.Observe(flown);
      progress.Update(flown.StepsDone());
    });
  } catch (const StateOverflow& error) {
    return Fail(std::string(error.what()) + "; the run stops after step " + std::to_string(world.StepsDone()));
  }
  return Ok();
}

int Run(const std::vector<std::string>& arguments, const char* argv0) {
  const Options options = ParseOptions(arguments);
  if (options.help || options.version) {
    std::cout << (options.help ? HelpText() : VersionText()) << std::flush;
    if (!std::cout) {
      throw UserError("standard output could not be written");
    }
    return 0;
  }
  if (options.checkBinding) {
    return static_cast<int>(CheckModuleFileBinding(*options.checkBinding, *options.against, std::cout, std::cerr));
  }
  const std::filesystem::path root = options.root ? PathFromUtf8(*options.root) : ExecutableFolder(argv0);
  if (const Status folder = CheckFolder(root); !folder) {
    throw UserError("option --root " + Utf8Name(root) + ": " + folder.error());
  }
  const Scenario scenario = ReadScenario(options);
  const FlightPlan plan = PlanOf(options, scenario);
  // Opened before the flight, so that an unwritable file stops the run before it starts.
  RunOutputs outputs(RunOutline{scenario.source, plan.steps, plan.stepLength, options.outputs});

  Progress progress(plan.steps);
  const WorldSettings settings = SettingsOf(options, scenario, root, progress);
  const Diagnostics diagnostics = settings.diagnostics;
  diagnostics.Log("corvane-sim: flying " + scenario.source + " from root folder " + Utf8Name(root) + ": " +
                  CountOf(plan.steps, "step", "steps") + " of " + ShortNumber(plan.stepLength) + " s");
  World world(settings);
  PopulateWorld(world, scenario);
  // What was flown up to a step that would overflow is written out as usual; the run then
  // ends with the error.
  ClosestApproaches approaches;
  const Status flown = FlyWatched(world, plan, outputs, approaches, progress);

  // The vessels' save callbacks are module code: run here, by the host, for the outputs to read.
  const std::vector<std::string> vesselStates =
      outputs.NeedVesselStates() ? SaveVesselStates(world) : std::vector<std::string>();
  outputs.End(FlightEnd{world, vesselStates});
  LogSummary(world, approaches, diagnostics, plan.stepLength);
  world.Shutdown();
  // The detach path runs during the shutdown: a module's last calls are checked as well.
  world.ThrowIfViolated();

  // The event log first, all of it: a log that cannot be written (a closed pipe, a full disk)
  // ends the run before any output is replaced, not after.
  std::cout.flush();
  if (!std::cout) {
    throw UserError("the event log could not be written to standard output; no output was replaced");
  }
  outputs.Commit();
  if (!flown) {
    throw UserError(flown.error());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // First of all: a closed standard stream would be the next file opened, even the load check's.
  if (!OpenClosedStandardStreams()) {
    return 1;
  }
  HardenLibrarySearch();
  // The host run again to load one module file in a process of its own, and nothing else.
  if (const std::optional<int> status = ServeLoadCheck(argc, argv)) {
    return *status;
  }
  ReportCrashes();
  const std::vector<std::string> arguments = CommandLineArguments(argc, argv);
  try {
    return Run(arguments, argc > 0 ? argv[0] : nullptr);
  } catch (const BindingCheckUsageError& error) {
    std::cerr << MessageLine("corvane-sim: error: ", error.what()) << '\n';
    return static_cast<int>(BindingVerdict::Unreadable);  // 1 is the verdict "not loadable"
  } catch (const UserError& error) {
    std::cout.flush();
    std::cerr << MessageLine("corvane-sim: error: ", error.what()) << '\n';
  } catch (const std::bad_alloc&) {
    // Every end is one line that says what happened, never an exception's own name
    // ("std::bad_alloc"); this one written as it is: there may be no memory for a message made up.
    std::cout.flush();
    std::cerr << "corvane-sim: error: ran out of memory\n";
  } catch (const std::filesystem::filesystem_error& error) {  // the system's words, naming the path
    std::cout.flush();
    std::cerr << MessageLine("corvane-sim: error: ", error.what()) << '\n';
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << MessageLine("corvane-sim: error: internal error: ", error.what()) << '\n';
  } catch (...) {
    std::cout.flush();
    std::cerr << "corvane-sim: error: internal error: an exception of no known kind\n";
  }
  return 1;
}
