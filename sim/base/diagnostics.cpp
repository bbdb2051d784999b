#include "sim/base/diagnostics.h"

namespace {

constexpr std::string_view kCut = "...";

// Appends the units of text from at to line while they fit into most bytes; returns where it
// stopped (text.size() when all of it went in). cutAt is kept at the longest length of line,
// at a unit's end, that leaves room for kCut.
std::size_t AppendWhileItFits(std::string& line, std::size_t& cutAt, std::string_view text, std::size_t most) {
  std::size_t at = 0;
  while (at < text.size()) {
    const TextUnit unit = MeasureTextUnit(text, at);
    if (line.size() + unit.ShownLength() > most) {
      return at;
    }
    AppendTextUnit(line, text, at, unit);
    at += unit.length;
    if (line.size() + kCut.size() <= most) {
      cutAt = line.size();
    }
  }
  return at;
}

}  // namespace

std::string MessageLine(std::string_view prefix, std::string_view text, std::size_t most) {
  std::string line;
  std::size_t cutAt = 0;
  if (AppendWhileItFits(line, cutAt, prefix, most) == prefix.size() &&
      AppendWhileItFits(line, cutAt, text, most) == text.size()) {
    return line;
  }
  line.resize(cutAt);
  line += kCut;
  return line;
}
