// The key script: which keys go down and up at which steps. Text form: items separated by
// commas or spaces, each STEP:ACTION:KEY with ACTION press (down and up within the step), hold
// (down only) or release (up only), or STEP:KEY for a press. Example: "1:press:K,5:hold:K".
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "sim/base/result.h"
#include "simulator_api/types.h"

struct KeyEvent {
  std::uint64_t step;  ///< the step (from 1) at whose start the event happens
  DWORD key;           ///< keyboard code
  bool down;           ///< pressed (true) or released (false)
};

/// The events of script, ordered by step and, within a step, as written. A bad item fails naming
/// it: "key event "1:push:K": unknown action "push" (use press, hold or release)", which follows
/// the script's origin in a message ("option --keys: ...", "scenario.scn:4: ...").
[[nodiscard]] Result<std::vector<KeyEvent>> ParseKeyScript(std::string_view script);
