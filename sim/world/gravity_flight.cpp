/*
 * Moves vessels under the gravity of the world's bodies for one host step. The bodies' paths are
 * refreshed first, then each vessel's integration runs from the start time to the end time into a
 * scratch state. The results reach the vessels only after all of them have succeeded. The field
 * and the integrations are kept from step to step.
 */
#include "sim/world/gravity_flight.h"

#include <string>

#include "geometry/vector_math.h"

using geometry::IsFinite;
using geometry::operator+;
using geometry::operator*;

void GravityFlight::BodyPaths::PositionsAt(double time, VECTOR3* out) const {
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const Path& path = paths[i];
    // On a straight path, a body at 100 with velocity 5 when `at` is 10 is at 110 at time 12.
    out[i] = path.track != nullptr ? path.track->PositionAt(time) : path.position + path.velocity * (time - at);
  }
}

bool GravityFlight::Prepare(const std::vector<SimObject*>& bodies,
                            const std::vector<std::unique_ptr<EphemerisTrack>>& tracks, double time) {
  // Only the count is compared, so a body may be appended, but one exchanged for another at the
  // same count would go unnoticed.
  const bool anew = !field_ || static_cast<std::size_t>(field_->Count()) != bodies.size();
  if (anew) {
    std::vector<Attractor> attractors;
    paths_.paths.clear();
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      attractors.push_back(Attractor{GravityOf(*bodies[i]), tracks[i] != nullptr});
      BodyPaths::Path path;
      path.track = tracks[i].get();
      paths_.paths.push_back(path);
    }
    field_.emplace(std::move(attractors), paths_);
  }
  // Done on each step, also when the field is kept, so that the straight paths start from where
  // the bodies are now.
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    paths_.paths[i].position = bodies[i]->position;
    paths_.paths[i].velocity = bodies[i]->velocity;
  }
  paths_.at = time;
  return anew;
}

int GravityFlight::ReferenceIndex(const std::vector<SimObject*>& bodies, const SimObject& vessel) {
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    if (bodies[i] == vessel.reference) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

Status GravityFlight::Advance(const std::vector<SimObject*>& bodies,
                              const std::vector<std::unique_ptr<EphemerisTrack>>& tracks,
                              const std::vector<SimObject*>& vessels, std::size_t flying, double time, double end) {
  // A vessel's reference is an index into the field: a new field starts every vessel again.
  const std::size_t started = Prepare(bodies, tracks, time) ? 0 : falling_.size();
  // started holds the size from before this resize, which marks the entries added here as not yet
  // begun: growing from 2 to 3 vessels starts index 2.
  falling_.resize(flying);
  next_.resize(flying);
  for (std::size_t i = 0; i < flying; ++i) {
    SimObject& vessel = *vessels[i];
    FallingVessel& falling = falling_[i];
    if (vessel.stateSet || i >= started) {
      falling.Start(time, vessel.position, vessel.velocity, ReferenceIndex(bodies, vessel));
    }
    NewState& state = next_[i];
    state = NewState{vessel.position, vessel.velocity};
    const Status advanced = falling.AdvanceTo(end, *field_, state.position, state.velocity);
    if (!advanced) {
      return Fail("vessel " + vessel.name + " (id " + std::to_string(vessel.id) + "): " + advanced.error());
    }
  }
  // Reached only when no vessel failed; an earlier return leaves positions, velocities and the
  // stateSet marks as they were, so a set state is still pending.
  for (std::size_t i = 0; i < flying; ++i) {
    vessels[i]->position = next_[i].position;
    vessels[i]->velocity = next_[i].velocity;
    vessels[i]->stateSet = false;
  }
  return Ok();
}
