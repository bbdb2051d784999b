// Where the host's event log and warnings go. Either stream may be absent (a benchmark runs
// silent); every host service reports through this one place.
#pragma once

#include <functional>
#include <ostream>
#include <string_view>

#include "sim/base/text_fields.h"

struct Diagnostics {
  std::ostream* log = nullptr;       ///< the readable event log; null = silent
  std::ostream* warnings = nullptr;  ///< problems that do not stop the run; null = silent
  /// Called before each line goes out: a line redrawn in place on the same terminal (progress)
  /// is cleared first, so that the line does not run on after it. Empty = nothing to clear.
  std::function<void()> beforeLine;

  void Log(std::string_view line) const {
    if (log != nullptr) {
      if (beforeLine) {
        beforeLine();
      }
      *log << line << '\n';
    }
  }
  void Warn(std::string_view line) const {
    if (warnings != nullptr) {
      if (beforeLine) {
        beforeLine();
      }
      *warnings << "corvane-sim: warning: " << Excerpt(line, kMessageLength) << '\n';
    }
  }
};
