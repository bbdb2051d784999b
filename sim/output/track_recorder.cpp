#include "sim/output/track_recorder.h"

TrackRecorder::TrackRecorder(std::uint64_t plannedSteps, std::uint64_t maxPoints)
    : every_(plannedSteps / (maxPoints == 0 ? 1 : maxPoints) + 1) {}

void TrackRecorder::RecordObject(const World& world, const SimObject& object) {
  if (tracks_.size() <= object.id) {
    tracks_.resize(object.id + 1);
    lastStep_.resize(object.id + 1, 0);
  }
  // The final record may fall on a step already kept.
  if (lastStep_[object.id] == world.StepsDone() + 1) {
    return;
  }
  lastStep_[object.id] = world.StepsDone() + 1;
  tracks_[object.id].push_back(world.GlobalPosition(object));
}

void TrackRecorder::Record(const World& world, bool final) {
  const bool kept = final || world.StepsDone() % every_ == 0;
  // A new object's first place is always kept: its track starts where it was made.
  const auto record = [&](const SimObject& object) {
    if (kept || object.id >= tracks_.size() || tracks_[object.id].empty()) {
      RecordObject(world, object);
    }
  };
  for (const SimObject* body : world.Bodies()) {
    record(*body);
  }
  for (const SimObject* vessel : world.Vessels()) {
    record(*vessel);
  }
}

const std::vector<VECTOR3>& TrackRecorder::Track(std::size_t id) const {
  static const std::vector<VECTOR3> kNone;
  return id < tracks_.size() ? tracks_[id] : kNone;
}
