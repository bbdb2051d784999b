// The one kind of failure a user can cause: a bad option, scenario line, file or module. Its
// message is the single line the simulator prints before it exits non-zero.
#pragma once

#include <stdexcept>

class UserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A step that would take a position or the time beyond the range of finite numbers: the world
/// is left as it was after the step's key events, so that what was flown can still be written.
class StateOverflow : public UserError {
 public:
  using UserError::UserError;
};
