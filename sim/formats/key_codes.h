// Key names and the keyboard codes the host's 256-byte keyboard table is indexed by (the PC
// keyboard's scan codes: K is 0x25).
#pragma once

#include <string>
#include <string_view>

#include "sim/base/result.h"
#include "simulator_api/types.h"

/// The code of a key named by a letter, a digit, SPACE, ESCAPE, RETURN, TAB, or 0xNN; ignores
/// case. Any other name fails: "unknown key "F1" (use a letter, a digit or 0xNN)".
[[nodiscard]] Result<DWORD> KeyCodeFromName(std::string_view name);

/// The key's name as KeyCodeFromName reads it; 0xNN for keys without a name. code is one of the
/// keyboard table's, below 256.
std::string KeyName(DWORD code);
