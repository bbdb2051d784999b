// The one way a step of the host that can fail reports it: a Result<T> holds either the value
// the step made or the problem that stopped it, a text that follows a file's, option's or
// module's name in a message ("no such file", "not a PE file"). Result<void> is a step that
// makes nothing. The type is [[nodiscard]], so a result cannot be dropped unread; its members
// are named as std::expected's are (not in the tree's CamelCase), so that the
// two read alike and one can replace the other.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

/// Why a step failed: one line's worth of text, with no file name and no "error:" before it.
struct Problem {
  std::string text;
};

/// The failure of a step: `return Fail("no such file");` from a function that returns a Result.
inline Problem Fail(std::string text) { return Problem{std::move(text)}; }

// NOLINTBEGIN(readability-identifier-naming): std::expected's names

/// The value a step made, or why it made none.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}           // NOLINT(google-explicit-constructor)
  Result(Problem problem) : state_(std::in_place_index<1>, std::move(problem)) {  // NOLINT(google-explicit-constructor)
    assert(!std::get<1>(state_).text.empty() && "a problem says what went wrong");
  }

  [[nodiscard]] bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  /// The value; only when there is one.
  [[nodiscard]] T& value() & {
    assert(has_value() && "the value of a failed step");
    return *std::get_if<0>(&state_);
  }
  [[nodiscard]] const T& value() const& {
    assert(has_value() && "the value of a failed step");
    return *std::get_if<0>(&state_);
  }
  [[nodiscard]] T&& value() && {
    assert(has_value() && "the value of a failed step");
    return std::move(*std::get_if<0>(&state_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  /// Why the step failed; only when it did.
  [[nodiscard]] const std::string& error() const {
    assert(!has_value() && "the problem of a step that succeeded");
    return std::get_if<1>(&state_)->text;
  }
  /// The problem, to pass on from a function that returns a Result of another type.
  [[nodiscard]] Problem problem() const { return Problem{error()}; }

 private:
  std::variant<T, Problem> state_;
};

/// A step that makes nothing: success, or why it failed.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Problem problem) : problem_(std::move(problem.text)) {  // NOLINT(google-explicit-constructor)
    assert(!problem_.empty() && "a problem says what went wrong");
  }

  [[nodiscard]] bool has_value() const { return problem_.empty(); }
  explicit operator bool() const { return has_value(); }

  [[nodiscard]] const std::string& error() const {
    assert(!has_value() && "the problem of a step that succeeded");
    return problem_;
  }
  [[nodiscard]] Problem problem() const { return Problem{error()}; }

 private:
  std::string problem_;  // empty: success
};

// NOLINTEND(readability-identifier-naming)

using Status = Result<void>;

/// Success, for a function that returns a Status: `return Ok();`.
inline Status Ok() { return {}; }
