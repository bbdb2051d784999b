#include "sim/formats/vector_words.h"

#include "sim/base/number_format.h"

bool ReadVector(const std::vector<std::string_view>& words, std::size_t first, VECTOR3& v) {
  VECTOR3 read{};
  if (words.size() < first + 3 || !ParseNumber(words[first], read.x) || !ParseNumber(words[first + 1], read.y) ||
      !ParseNumber(words[first + 2], read.z)) {
    return false;
  }
  v = read;
  return true;
}
