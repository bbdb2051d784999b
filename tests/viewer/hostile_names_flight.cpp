// Writes the CSV and the HTML view of a short flight of bodies whose names are markup, script
// ends, quotes, control bytes, bytes that are not UTF-8 and all kinds of Unicode text, spread
// from 1e6 m to 1e13 m from the origin (two of them far out and close together), through
// corvane-sim's own outputs. No scenario file can
// name bodies so (names there are single words without control bytes), but a module can name
// what it creates anything. Usage: corvane_view_names_flight OUTPUT_FOLDER
#include <filesystem>
#include <iostream>
#include <string>

#include "sim/base/user_error.h"
#include "sim/output/output_kinds.h"
#include "sim/world/world.h"

namespace {

using namespace std::string_literals;

struct NamedBody {
  std::string name;
  VECTOR3 position;  ///< m, global
  VECTOR3 velocity;  ///< m/s
};

const NamedBody kBodies[] = {
    {"Sun", {0, 0, 0}, {0, 0, 0}},
    {"<img src=x onerror=alert(1)>", {1e6, 0, 0}, {0, 0, 10}},
    {"</script><script>alert(2)</script>", {0, 2e7, 0}, {5, 0, 0}},
    {"\"double\" 'single' & <!-- &amp; -->", {-3e9, 0, 1e9}, {0, 0, -30}},
    {"bell\x07 escape\x1b[31mred\x1b[0m nul"s + '\0' + " tab\t line\nend\r", {4e10, -1e10, 0}, {0, 100, 0}},
    {"Ωμέγα 火星 🚀 مريخ \u202Eright-to-left override", {0, 0, 5e11}, {-1000, 0, 0}},
    {"not UTF-8: \xff\xfe, overlong \xc0\xaf, cut \xe2\x82", {6e12, 0, 0}, {0, 0, 29780}},
    {"comma, and \"quote\" in CSV", {-1e13, 3e12, 2e12}, {0, 0, 0}},
    {std::string(300, 'L') + " long", {1.5e6, 1.5e6, -1.5e6}, {1, 1, 1}},
    // Two bodies 1e13 m out, 3.6e5 m apart: closer than a float's resolution there (about 1e6 m).
    {"far A", {1e13, 0, 0}, {0, 0, 0}},
    {"far B", {1e13 + 3e5, 2e5, 0}, {0, 0, 0}},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: corvane_view_names_flight OUTPUT_FOLDER\n";
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    WorldSettings settings;
    settings.root = folder;
    settings.diagnostics.warnings = &std::cerr;
    World world(settings);
    for (const NamedBody& body : kBodies) {
      world.AddBody(body.name, body.position, body.velocity);
    }
    RunOutline run;
    run.source = "hostile names <b>bold?</b> \"quoted\"";
    run.steps = 12;
    run.stepLength = 10;
    run.arguments = {{"--csv", (folder / "flight.csv").string()}, {"--html", (folder / "flight.html").string()}};
    RunOutputs outputs(run);
    outputs.Begin(world);
    for (std::uint64_t step = 0; step < run.steps; ++step) {
      world.Step(run.stepLength);
      outputs.ObserveStep(world, nullptr, 0);
    }
    const std::vector<std::string> noStates;
    outputs.End(FlightEnd{world, noStates});
    world.Shutdown();
    outputs.Commit();
  } catch (const std::exception& error) {
    std::cerr << "corvane_view_names_flight: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
