// Three words of a line as a vector, as every format that writes one on a line reads it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "sim/base/result.h"
#include "simulator_api/values.h"

/// words[first], words[first + 1] and words[first + 2] read as finite numbers (as ParseNumber
/// reads them), x y z. Fails "not three numbers" if there are not that many words, and "not
/// three finite numbers" if one of them is no finite number.
[[nodiscard]] Result<VECTOR3> ReadVector(const std::vector<std::string_view>& words, std::size_t first);
