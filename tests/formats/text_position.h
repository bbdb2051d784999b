// Where a piece of a test's input text stands, for table-driven tests of the text formats: a
// failing row names the line and column of the part it is about.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The line of text's position at, from 1.
inline std::size_t LineAt(std::string_view text, std::size_t at) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < at && i < text.size(); ++i) {
    line += text[i] == '\n' ? 1 : 0;
  }
  return line;
}

/// Where piece first stands in text, as "line:column" (both from 1); "nowhere" if it does not.
inline std::string PositionOf(std::string_view text, std::string_view piece) {
  const std::size_t at = text.find(piece);
  if (at == std::string_view::npos) {
    return "nowhere";
  }
  const std::size_t lineStart = text.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t column = lineStart == std::string_view::npos || at == 0 ? at + 1 : at - lineStart;
  return std::to_string(LineAt(text, at)) + ":" + std::to_string(column);
}
