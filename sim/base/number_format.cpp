#include "sim/base/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

void AppendNumber(std::string& out, double value) {
  char buffer[32];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, written.ptr);
}

std::string ShortNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string FormatNumber(double value) {
  std::string text;
  AppendNumber(text, value);
  return text;
}

bool ParseNumber(std::string_view text, double& value) {
  // from_chars takes no leading '+'; people write one.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  double parsed = 0.0;
  const char* end = text.data() + text.size();
  const std::from_chars_result read = std::from_chars(text.data(), end, parsed);
  if (text.empty() || read.ec != std::errc() || read.ptr != end || !std::isfinite(parsed)) {
    return false;
  }
  value = parsed;
  return true;
}

bool ParseCount(std::string_view text, std::uint64_t& value) {
  std::uint64_t parsed = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result read = std::from_chars(text.data(), end, parsed);
  if (text.empty() || read.ec != std::errc() || read.ptr != end) {
    return false;
  }
  value = parsed;
  return true;
}
