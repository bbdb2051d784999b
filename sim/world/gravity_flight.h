// The world's vessels falling under its bodies' gravity: the bodies as a gravity field on their
// paths (the ephemeris's tracks, or constant velocity), and each vessel's own integration.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "sim/base/result.h"
#include "sim/sky/ephemeris_track.h"
#include "sim/sky/falling_vessel.h"
#include "sim/sky/gravity_field.h"
#include "sim/world/sim_object.h"

/// The longest host step the vessels fall through under gravity, s: 100,000 of the integrator's
/// longest steps, about two years. A longer one (a STEP mistyped by some powers of ten) would keep
/// the integration going for hours with nothing to show; it is refused instead.
inline constexpr double kLongestStepUnderGravity = 1e5 * falling::kMaxStep;

class GravityFlight {
 public:
  /// Moves the first `flying` vessels from time to end (s) under the gravity of bodies, which are
  /// where they are at time (those at constant velocity keep it; those from the ephemeris follow
  /// their tracks). A vessel whose state was set since its last step
  /// (SimObject::stateSet) starts its integration again from that state. Fails, moving no vessel,
  /// naming the first that falls into a body's centre or whose state would not stay finite.
  /// tracks holds, by body, the track of one from the ephemeris (null for one at constant velocity).
  [[nodiscard]] Status Advance(const std::vector<SimObject*>& bodies,
                               const std::vector<std::unique_ptr<EphemerisTrack>>& tracks,
                               const std::vector<SimObject*>& vessels, std::size_t flying, double time, double end);

 private:
  /// Where each body is at any time: its ephemeris track, or a line through where it is at the
  /// step's start at its constant velocity.
  class BodyPaths : public AttractorPaths {
   public:
    void PositionsAt(double time, VECTOR3* out) const override;

    struct Path {
      EphemerisTrack* track = nullptr;  ///< the world's; null for a body at constant velocity
      VECTOR3 position{};               ///< at constant velocity: where it is at `at`
      VECTOR3 velocity{};
    };
    std::vector<Path> paths;
    double at = 0;  ///< the time the constant-velocity bodies' positions are of
  };

  /// The field of bodies, made again when there are more of them than it holds (true then), and
  /// the constant-velocity bodies' lines through where they are at time.
  bool Prepare(const std::vector<SimObject*>& bodies, const std::vector<std::unique_ptr<EphemerisTrack>>& tracks,
               double time);
  /// The index of vessel's reference among bodies; -1 for the global frame.
  static int ReferenceIndex(const std::vector<SimObject*>& bodies, const SimObject& vessel);

  BodyPaths paths_;
  std::optional<GravityField> field_;
  std::vector<FallingVessel> falling_;  ///< by index in the world's vessels
  struct NewState {
    VECTOR3 position, velocity;
  };
  std::vector<NewState> next_;  ///< the states a step reaches, put in place once all are made
};
