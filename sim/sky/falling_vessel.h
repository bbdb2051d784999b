// One vessel falling under the bodies' gravity (gravity_field.h), integrated by Boost.Odeint's
// Dormand-Prince 5(4) stepper with error control and dense output. The host's steps stay the
// grid the module sees: the world asks for the vessel's state at each host step's end
// (AdvanceTo), and the stepper takes whatever steps its tolerance needs, longer than a host step
// where it can; the state at the host's time is then the stepper's interpolation within its
// last step (dense output). So the path does not depend on the host's step, only where it is
// sampled, and a vessel costs one integration step per many host steps.
//
// The same bits on every platform: every operation here and in the stepper is an IEEE addition,
// subtraction, multiplication, division or square root, computed in double precision (SSE2, no
// fused multiply-add), which glibc's Linux and MinGW's 32-bit Windows round alike. Odeint's own
// step-size control raises the error to a fractional power with std::pow, which differs between
// the two C libraries in the last bit; the step adjuster below takes those powers with square
// roots instead.
#pragma once

#include <array>
#include <boost/numeric/odeint/stepper/controlled_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/dense_output_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_dopri5.hpp>

#include "sim/base/result.h"
#include "sim/sky/gravity_field.h"
#include "simulator_api/values.h"

namespace falling {

/// Position (m) and velocity (m/s), relative to the vessel's reference body or global.
using State = std::array<double, 6>;

/// The tolerance of one integration step, relative to the size of the vessel's position (the
/// largest of its three components, relative to its reference) for the position's error, and to
/// the size of its velocity for the velocity's. The stepper keeps each step's error estimate
/// below it. 1e-12 keeps a low circular orbit within 100 m of Kepler's solution over 1,000
/// orbits (the tests' bounds, tests/sky/falling_vessel_test.cpp, and docs/scenario.md), with
/// about 430 steps an orbit (one per 14 s); each tenfold of the tolerance costs about 1.6 times
/// the steps and gives ten times the error.
inline constexpr double kRelativeTolerance = 1e-12;
/// Floors of the step's error bound, so that it is not zero for a vessel at its reference's
/// centre or at rest relative to it: 1 nm and 1 pm/s, far below the relative bound of any real
/// orbit, which they must not loosen (a floor of 1 mm would be 100 times the bound of a low
/// orbit's position).
inline constexpr double kPositionToleranceFloor = 1e-9;
inline constexpr double kVelocityToleranceFloor = 1e-12;
/// The longest integration step, s, however smooth the field: a vessel far from every body
/// still looks at the field every 10 minutes, so that it cannot step over a close approach.
inline constexpr double kMaxStep = 600.0;
/// The first step after a start, s; the control lengthens it at once where it can.
inline constexpr double kFirstStep = 1.0;
/// A step shorter than this, s, is a fall into a body's centre, where the field is infinite.
inline constexpr double kMinStep = 1e-6;

// NOLINTBEGIN(readability-identifier-naming): the members Odeint calls by these names

/// The error of a step, as a fraction of what the tolerance allows: the larger of the position's
/// and the velocity's worst component, each against kRelativeTolerance times the size of the
/// vector at the step's start (plus its floor). Whole vectors rather than components, so that a
/// component passing through zero does not make the step's bound vanish.
class ErrorChecker {
 public:
  template <class Algebra>
  double error(Algebra& /*algebra*/, const State& start, const State& /*derivative*/, State& stepError,
               double /*dt*/) const {
    return ErrorOf(start, stepError);
  }

  static double ErrorOf(const State& start, const State& stepError);
};

/// Odeint's step adjustment (safety factor 0.9, a step at most 5 times longer or shorter than
/// the one before, no longer than kMaxStep), with the error's powers taken by square roots.
/// For Dormand-Prince's error estimate, of order 4, a step's error grows as dt^5; the rejected
/// step shrinks by 0.9 err^(-1/4) (a fourth root, below the err^(-1/5) that would just meet
/// the tolerance), and an accepted one with err < 0.5 grows by 0.9 err^(-3/16) (16th roots,
/// just below err^(-1/5)): err^(-3/16) = 1/q^3 with q = sqrt(sqrt(sqrt(sqrt(err)))).
class StepAdjuster {
 public:
  double decrease_step(double dt, double error, int errorOrder) const;
  double increase_step(double dt, double error, int stepperOrder) const;
  bool check_step_size_limit(double dt) const { return dt <= kMaxStep; }
  double get_max_dt() const { return kMaxStep; }
};

// NOLINTEND(readability-identifier-naming)

using Stepper = boost::numeric::odeint::runge_kutta_dopri5<State>;
using ControlledStepper = boost::numeric::odeint::controlled_runge_kutta<Stepper, ErrorChecker, StepAdjuster>;
using DenseStepper = boost::numeric::odeint::dense_output_runge_kutta<ControlledStepper>;

}  // namespace falling

/// A vessel under gravity. The world keeps one per vessel; Start it again whenever the module or
/// a scenario sets the vessel's state.
class FallingVessel {
 public:
  /// The vessel at `time` (s) at `position` (m) with `velocity` (m/s), both relative to the
  /// field's attractor `reference`, or global for -1.
  void Start(double time, const VECTOR3& position, const VECTOR3& velocity, int reference);

  /// The vessel's position and velocity at `time`, no earlier than the time of the last start
  /// or advance, into `position` and `velocity` (relative to its reference, or global), falling
  /// under `field`, which must be the one of every advance since the start. Fails, leaving both
  /// as they were, for a time earlier than the last or a reference that is not one of the
  /// field's attractors, and where the vessel falls into a body's centre or its state stops
  /// being finite; it must then be started again.
  [[nodiscard]] Status AdvanceTo(double time, const GravityField& field, VECTOR3& position, VECTOR3& velocity);

  /// The attractor the state is relative to; -1 for none.
  int Reference() const { return reference_; }

 private:
  falling::DenseStepper stepper_;
  double time_ = 0.0;  // of the last start or advance
  int reference_ = -1;
  bool stepped_ = false;  // whether a step was taken since the start
};
