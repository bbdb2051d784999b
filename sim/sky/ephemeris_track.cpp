#include "sim/sky/ephemeris_track.h"

#include <cmath>

#include "geometry/vector_math.h"

using geometry::operator+;
using geometry::operator*;

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Grid indices beyond this (times of some 10^15 years) are not kept as integers; such times are
// asked of the ephemeris directly.
constexpr double kLargestIndex = 9.0e15;

}  // namespace

EphemerisTrack::EphemerisTrack(SolarSystemBody body, double startMjd) : body_(body), startMjd_(startMjd), samples_{} {
  // No slot holds its own index yet: index i lives in slot i mod kKeptSamples, so 1 for slot 0
  // and 0 for every other slot are never found there.
  for (std::size_t slot = 0; slot < kKeptSamples; ++slot) {
    samples_[slot].index = slot == 0 ? 1 : 0;
  }
}

const EphemerisTrack::Sample& EphemerisTrack::SampleAt(std::int64_t index) {
  const auto count = static_cast<std::int64_t>(kKeptSamples);
  Sample& sample = samples_[static_cast<std::size_t>(((index % count) + count) % count)];
  if (sample.index != index) {
    // The date of the grid point from its index alone, whatever was asked before.
    const double time = static_cast<double>(index) * kEphemerisTrackInterval;
    sample.index = index;
    sample.state = EphemerisState(body_, startMjd_ + time / kSecondsPerDay);
  }
  return sample;
}

bool EphemerisTrack::Bracket(double time, Interval& interval) {
  const double step = std::floor(time / kEphemerisTrackInterval);
  if (!(std::fabs(step) < kLargestIndex)) {  // NaN too
    return false;
  }
  const auto index = static_cast<std::int64_t>(step);
  interval.before = &SampleAt(index).state;
  interval.after = &SampleAt(index + 1).state;
  interval.fraction = (time - step * kEphemerisTrackInterval) / kEphemerisTrackInterval;
  return true;
}

VECTOR3 EphemerisTrack::PositionAt(double time) {
  Interval interval{};
  if (!Bracket(time, interval)) {
    return EphemerisState(body_, startMjd_ + time / kSecondsPerDay).position;
  }
  // The cubic Hermite basis at s, the fraction of the interval.
  const double s = interval.fraction;
  const double s2 = s * s;
  const double s3 = s2 * s;
  const double h = kEphemerisTrackInterval;
  return interval.before->position * (2.0 * s3 - 3.0 * s2 + 1.0) +
         interval.before->velocity * ((s3 - 2.0 * s2 + s) * h) + interval.after->position * (3.0 * s2 - 2.0 * s3) +
         interval.after->velocity * ((s3 - s2) * h);
}

BodyState EphemerisTrack::StateAt(double time) {
  Interval interval{};
  if (!Bracket(time, interval)) {
    return EphemerisState(body_, startMjd_ + time / kSecondsPerDay);
  }
  // The basis's derivatives with respect to time.
  const double s = interval.fraction;
  const double s2 = s * s;
  const double h = kEphemerisTrackInterval;
  const VECTOR3 velocity =
      interval.before->position * ((6.0 * s2 - 6.0 * s) / h) + interval.before->velocity * (3.0 * s2 - 4.0 * s + 1.0) +
      interval.after->position * ((6.0 * s - 6.0 * s2) / h) + interval.after->velocity * (3.0 * s2 - 2.0 * s);
  return BodyState{PositionAt(time), velocity};
}
