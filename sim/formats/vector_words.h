// Three words of a line as a vector, as every format that writes one on a line reads it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "simulator_api/values.h"

/// Reads words[first], words[first + 1] and words[first + 2] as finite numbers into v; false,
/// and v unchanged, if there are not that many words or one is no finite number.
[[nodiscard]] bool ReadVector(const std::vector<std::string_view>& words, std::size_t first, VECTOR3& v);
