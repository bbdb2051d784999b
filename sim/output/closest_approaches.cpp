/*
 * Records how near each vessel came, and when, to the objects whose names it looked up. Observe
 * measures the offset to each such object and compares it with the one from its previous call,
 * taking the relative motion between as a straight line, so that a pass between two steps is
 * caught. tracks_ holds the results by vessel id, and Of reads them out.
 */
#include "sim/output/closest_approaches.h"

#include <algorithm>

#include "geometry/vector_math.h"

using geometry::Dot;
using geometry::Length;
using geometry::operator-;
using geometry::operator+;
using geometry::operator*;

void ClosestApproaches::Observe(const World& world) {
  const double now = world.Time();
  for (const SimObject* vessel : world.Vessels()) {
    const std::vector<std::string>& names = world.NamesLookedUpBy(*vessel);
    if (names.empty()) {
      continue;
    }
    std::vector<Track>& tracks = tracks_[vessel->id];
    const VECTOR3 here = world.GlobalPosition(*vessel);
    for (const std::string& name : names) {
      const auto known = std::find_if(tracks.begin(), tracks.end(),
                                      [&](const Track& track) { return track.nearest.objectName == name; });
      // Once found, the object a lookup finds stays the same: the oldest of its name.
      const SimObject* object = known != tracks.end() ? known->object : world.FindByName(name);
      // A name that no object bears yet is tried again at the next Observe; a vessel that looked
      // up itself gets no track.
      if (object == nullptr || object == vessel) {
        continue;
      }
      const VECTOR3 offset = world.GlobalPosition(*object) - here;
      // The first sighting has no earlier offset to draw a path from, so the present distance is
      // the nearest so far.
      if (known == tracks.end()) {
        tracks.push_back(Track{object, offset, now, ClosestApproach{name, Length(offset), now}});
        continue;
      }
      Track& track = *known;
      // The nearest point of the straight relative path from the last step to this one.
      const VECTOR3 change = offset - track.lastOffset;
      // From offset (3, 4, 0) to (-3, 4, 0) the change is (-6, 0, 0), its square 36 and along 18 /
      // 36 = 0.5: the distance is 4, though both ends are 5 away. With times 10 and 12 the
      // approach is at 11. The clamp keeps the point within this step, and an unchanged offset
      // takes 1 instead of dividing by zero.
      const double changeSquared = Dot(change, change);
      const double along =
          changeSquared > 0 ? std::clamp(-Dot(track.lastOffset, change) / changeSquared, 0.0, 1.0) : 1.0;
      const double distance = Length(track.lastOffset + change * along);
      // Strictly less, so of equal distances the earliest time stays.
      if (distance < track.nearest.distance) {
        track.nearest.distance = distance;
        track.nearest.time = track.lastTime + (now - track.lastTime) * along;
      }
      track.lastOffset = offset;
      track.lastTime = now;
    }
  }
}

// Gives copies in the order the objects were first found, and an empty list for a vessel without
// tracks.
std::vector<ClosestApproach> ClosestApproaches::Of(const SimObject& vessel) const {
  std::vector<ClosestApproach> approaches;
  const auto found = tracks_.find(vessel.id);
  if (found != tracks_.end()) {
    for (const Track& track : found->second) {
      approaches.push_back(track.nearest);
    }
  }
  return approaches;
}
