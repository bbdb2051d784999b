// The key script: which keys go down and up at which steps. Text form: items separated by
// commas or spaces, each STEP:ACTION:KEY with ACTION press (down and up within the step), hold
// (down only) or release (up only), or STEP:KEY for a press. Example: "1:press:K,5:hold:K".
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "simulator_api/types.h"

struct KeyEvent {
  std::uint64_t step;  ///< the step (from 1) at whose start the event happens
  DWORD key;           ///< keyboard code
  bool down;           ///< pressed (true) or released (false)
};

/// The events of script, ordered by step and, within a step, as written. origin names the
/// script's source in errors ("--keys", "scenario.scn:4"); a bad item throws UserError.
std::vector<KeyEvent> ParseKeyScript(std::string_view script, std::string_view origin);
