// Where the host's event log and warnings go, and the one form every line of a message takes
// on its way out: the log's, a warning's and the error that ends a run. Either stream may be
// absent (a benchmark runs silent); every host service reports through this one place.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "sim/base/text_fields.h"

/// The bytes a message line may hold before its line end: kMessageLength with room for "\r\n".
constexpr std::size_t kMessageLineBytes = kMessageLength - 2;

/// prefix and text as one line of a message, without its line end: every unit in the form it is
/// shown in (TextUnit: valid UTF-8 unchanged, controls and bytes of no UTF-8 character escaped),
/// and at most most bytes long (most >= 3): a longer one keeps its start (whole units in two
/// thirds of the room), then "...", then its end (whole units in the rest), so that it still
/// names what it is about and says what it came to. Whatever a message is made of, no line it
/// gives is longer or commands a terminal.
/// A smaller most makes a part of a line to be written where nothing may be formatted (a crash
/// handler), in the same form.
std::string MessageLine(std::string_view prefix, std::string_view text, std::size_t most = kMessageLineBytes);

struct Diagnostics {
  std::ostream* log = nullptr;       ///< the readable event log; null = silent
  std::ostream* warnings = nullptr;  ///< problems that do not stop the run; null = silent
  /// Called before each line goes out: a line redrawn in place on the same terminal (progress)
  /// is cleared first, so that the line does not run on after it. Empty = nothing to clear.
  std::function<void()> beforeLine;

  void Log(std::string_view line) const { Write(log, "", line); }
  void Warn(std::string_view line) const { Write(warnings, "corvane-sim: warning: ", line); }

 private:
  void Write(std::ostream* out, std::string_view prefix, std::string_view line) const {
    if (out != nullptr) {
      if (beforeLine) {
        beforeLine();
      }
      *out << MessageLine(prefix, line) << '\n';
    }
  }
};
