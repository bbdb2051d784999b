// Where the host's event log and warnings go. Either stream may be absent (a benchmark runs
// silent); every host service reports through this one place.
#pragma once

#include <ostream>
#include <string_view>

#include "sim/text_fields.h"

struct Diagnostics {
  std::ostream* log = nullptr;       ///< the readable event log; null = silent
  std::ostream* warnings = nullptr;  ///< problems that do not stop the run; null = silent

  void Log(std::string_view line) const {
    if (log != nullptr) {
      *log << line << '\n';
    }
  }
  void Warn(std::string_view line) const {
    if (warnings != nullptr) {
      *warnings << "corvane-sim: warning: " << Excerpt(line, kMessageLength) << '\n';
    }
  }
};
