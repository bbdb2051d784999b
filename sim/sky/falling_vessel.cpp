#include "sim/sky/falling_vessel.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace falling {
namespace {

constexpr double kSafety = 0.9;
constexpr double kMostShrink = 0.2;
constexpr double kMostGrowth = 5.0;
// Below this error a step grows; from it up to 1 it is kept as it is (as Odeint does).
constexpr double kGrowBelow = 0.5;
// Dormand-Prince 5(4): the orders the exponents above are chosen for.
constexpr int kErrorOrder = 4;
constexpr int kStepperOrder = 5;

double LargestMagnitude(double a, double b, double c) {
  return std::max(std::fabs(a), std::max(std::fabs(b), std::fabs(c)));
}

}  // namespace

double ErrorChecker::ErrorOf(const State& start, const State& stepError) {
  const double positionBound =
      kPositionToleranceFloor + kRelativeTolerance * LargestMagnitude(start[0], start[1], start[2]);
  const double velocityBound =
      kVelocityToleranceFloor + kRelativeTolerance * LargestMagnitude(start[3], start[4], start[5]);
  const double positionError = LargestMagnitude(stepError[0], stepError[1], stepError[2]) / positionBound;
  const double velocityError = LargestMagnitude(stepError[3], stepError[4], stepError[5]) / velocityBound;
  // A NaN error (a state no longer finite) counts as too large, never as met.
  if (std::isnan(positionError) || std::isnan(velocityError)) {
    return HUGE_VAL;
  }
  return std::max(positionError, velocityError);
}

double StepAdjuster::decrease_step(double dt, double error, int errorOrder) const {
  (void)errorOrder;
  static_assert(Stepper::error_order_value == kErrorOrder, "the exponents are Dormand-Prince 5(4)'s");
  // error > 1 here.
  const double factor = std::max(kSafety / std::sqrt(std::sqrt(error)), kMostShrink);
  return std::min(dt * factor, kMaxStep);
}

double StepAdjuster::increase_step(double dt, double error, int stepperOrder) const {
  (void)stepperOrder;
  static_assert(Stepper::stepper_order_value == kStepperOrder, "the exponents are Dormand-Prince 5(4)'s");
  if (!(error < kGrowBelow)) {
    return dt;
  }
  const double q = std::sqrt(std::sqrt(std::sqrt(std::sqrt(error))));
  const double cube = q * q * q;
  // The growth limit tested before the division, which an error of 0 would make one by zero.
  const double factor = cube * kMostGrowth <= kSafety ? kMostGrowth : kSafety / cube;
  return std::min(dt * factor, kMaxStep);
}

}  // namespace falling

namespace {

/// The vessel's equations of motion in the field: d(position)/dt = velocity, d(velocity)/dt =
/// the field's acceleration.
struct Motion {
  const GravityField* field;
  int reference;

  void operator()(const falling::State& x, falling::State& dxdt, double time) const {
    const VECTOR3 acceleration = field->Acceleration(time, reference, VECTOR3{x[0], x[1], x[2]});
    dxdt[0] = x[3];
    dxdt[1] = x[4];
    dxdt[2] = x[5];
    dxdt[3] = acceleration.x;
    dxdt[4] = acceleration.y;
    dxdt[5] = acceleration.z;
  }
};

bool IsFinite(const falling::State& state) {
  return std::all_of(state.begin(), state.end(), [](double value) { return std::isfinite(value); });
}

}  // namespace

void FallingVessel::Start(double time, const VECTOR3& position, const VECTOR3& velocity, int reference) {
  stepper_.initialize(falling::State{position.x, position.y, position.z, velocity.x, velocity.y, velocity.z}, time,
                      falling::kFirstStep);
  time_ = time;
  reference_ = reference;
  stepped_ = false;
}

Status FallingVessel::AdvanceTo(double time, const GravityField& field, VECTOR3& position, VECTOR3& velocity) {
  if (!(time >= time_)) {
    return Fail("the time under gravity runs backwards");
  }
  if (reference_ >= field.Count() || reference_ < -1) {
    return Fail("the reference body is not one of the attractors");
  }
  const Motion motion{&field, reference_};
  try {
    while (stepper_.current_time() < time) {
      stepper_.do_step(motion);
      stepped_ = true;
      if (!IsFinite(stepper_.current_state())) {
        return Fail(
            "its state under gravity is no longer finite: it is at or too near a body's centre, or moves "
            "beyond what the integration can follow");
      }
      if (stepper_.current_time_step() < falling::kMinStep) {
        return Fail(
            "the integration under gravity needs steps below 1 microsecond: it is at or too near a body's "
            "centre (a fall into it), or its pull or speed is beyond what the integration can follow");
      }
    }
  } catch (const std::exception&) {
    // Odeint gives up on a step it had to shorten 500 times; its own words name no vessel's cause.
    return Fail(
        "no step of the integration under gravity meets its tolerance: it is at or too near a body's "
        "centre, or its pull or speed is beyond what the integration can follow");
  }
  falling::State state;
  if (stepped_ && stepper_.current_time() != time) {
    stepper_.calc_state(time, state);
  } else {
    state = stepper_.current_state();
  }
  time_ = time;
  position = VECTOR3{state[0], state[1], state[2]};
  velocity = VECTOR3{state[3], state[4], state[5]};
  return Ok();
}
