#include "sim/output/scenario_writer.h"

#include <cassert>

#include "sim/base/number_format.h"

std::string WriteScenario(const World& world, const std::vector<std::string>& vesselStates, double stepLength,
                          std::uint64_t steps) {
  // A save callback may have made a vessel after the states were taken: it is saved without one.
  assert(vesselStates.size() <= world.Vessels().size() && "at most one state per vessel, in Vessels() order");
  std::string out = "# saved by corvane-sim after step " + std::to_string(world.StepsDone()) + "\n";
  out += "TIME ";
  AppendNumber(out, world.Time());
  out += "\nMJD ";
  AppendNumber(out, world.StartMjd());
  out += "\nSTEP ";
  AppendNumber(out, stepLength);
  out += "\nSTEPS " + std::to_string(steps) + "\n";
  if (world.Gravity()) {
    out += "GRAVITY on\n";
  }
  for (const SimObject* body : world.Bodies()) {
    out += "BODY " + body->name;
    // A body from the ephemeris is placed again by its name, at the saved time and date.
    if (!body->ephemeris) {
      AppendNumbers(out, {body->position.x, body->position.y, body->position.z}, ' ');
      AppendNumbers(out, {body->velocity.x, body->velocity.y, body->velocity.z}, ' ');
      if (body->radius > 0) {
        AppendNumbers(out, {body->radius}, ' ');
      }
    }
    if (body->givenGm > 0) {
      out += " GM";
      AppendNumbers(out, {body->givenGm}, ' ');
    }
    out += '\n';
  }
  if (const SimObject* focus = world.Focus()) {
    // Several vessels may share the focus vessel's name: count which of them it is.
    std::size_t occurrence = 0;
    for (const SimObject* vessel : world.Vessels()) {
      occurrence += vessel->name == focus->name && vessel->id <= focus->id ? 1 : 0;
    }
    out += "FOCUS " + focus->name + (occurrence > 1 ? " " + std::to_string(occurrence) : "") + "\n";
  }
  const std::vector<SimObject*>& vessels = world.Vessels();
  for (std::size_t i = 0; i < vessels.size(); ++i) {
    out += "VESSEL " + vessels[i]->name + ":" + vessels[i]->className + "\n";
    if (i < vesselStates.size()) {
      out += vesselStates[i];
    }
    out += "END\n";
  }
  return out;
}
