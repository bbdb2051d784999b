#include "sim/base/number_format.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

void AppendNumber(std::string& out, double value) {
  char buffer[32];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
  // The longest shortest form, "-2.2250738585072014e-308", is 24 characters.
  assert(written.ec == std::errc() && "the buffer holds the shortest form of every double");
  out.append(buffer, written.ptr);
}

void AppendNumbers(std::string& out, std::initializer_list<double> values, char separator) {
  for (double value : values) {
    out += separator;
    AppendNumber(out, value);
  }
}

std::string ExactNumber(double value) {
  std::string text;
  AppendNumber(text, value);
  return text;
}

std::string ShortNumber(double value) {
  char text[32];
  const int written = std::snprintf(text, sizeof text, "%.6g", value);
  assert(written > 0 && static_cast<std::size_t>(written) < sizeof text && "six digits, a sign and an exponent fit");
  static_cast<void>(written);
  return text;
}

namespace {

// Whether a decimal that from_chars found beyond the doubles lies below them (it rounds to
// zero) rather than above them: its first significant digit's power of ten is negative. The
// two are hundreds of powers apart, so the power needs no more than its sign; it is counted
// with a cap, so that no exponent or run of digits can overflow the count.
bool BelowTheDoubles(std::string_view text) {
  constexpr long long kCap = 1'000'000'000;
  std::size_t at = text.empty() || text.front() != '-' ? 0 : 1;
  long long power = -1;  // of the first significant digit, before the exponent
  bool significant = false;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    significant = significant || text[at] != '0';
    power += significant && power < kCap ? 1 : 0;
  }
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      if (significant) {
        continue;
      }
      significant = text[at] != '0';
      power -= !significant && power > -kCap ? 1 : 0;
    }
  }
  long long exponent = 0;
  bool negativeExponent = false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
      negativeExponent = text[at] == '-';
      ++at;
    }
    for (; at < text.size(); ++at) {
      exponent = exponent < kCap ? exponent * 10 + (text[at] - '0') : kCap;
    }
  }
  return power + (negativeExponent ? -exponent : exponent) < 0;
}

}  // namespace

Result<double> ParseNumber(std::string_view text) {
  // from_chars takes no leading '+'; people write one. A sign after it is no number.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
      return Fail("not a number");
    }
  }
  double parsed = 0.0;
  const char* end = text.data() + text.size();
  const std::from_chars_result read = std::from_chars(text.data(), end, parsed);
  if (text.empty() || read.ptr != end) {
    return Fail("not a number");
  }
  if (read.ec == std::errc::result_out_of_range) {
    // A decimal too small for a double is still a finite number: it reads as the nearest one,
    // a zero of its sign, as strtod gives it when it reports the underflow (from_chars gives
    // the subnormals themselves). One too large would be an infinity: refused.
    if (!BelowTheDoubles(text)) {
      return Fail("beyond the largest number");
    }
    parsed = text.front() == '-' ? -0.0 : 0.0;
  } else if (read.ec != std::errc()) {
    return Fail("not a number");
  } else if (!std::isfinite(parsed)) {
    return Fail("not a finite number");
  }
  return parsed;
}

Result<std::uint64_t> ParseCount(std::string_view text) {
  std::uint64_t parsed = 0;
  const char* end = text.data() + text.size();
  const std::from_chars_result read = std::from_chars(text.data(), end, parsed);
  if (text.empty() || read.ptr != end) {
    return Fail("not a whole number");
  }
  if (read.ec == std::errc::result_out_of_range) {
    return Fail("beyond the largest whole number");
  }
  if (read.ec != std::errc()) {
    return Fail("not a whole number");
  }
  return parsed;
}

std::string CountOf(std::uint64_t count, std::string_view singular, std::string_view plural) {
  return std::to_string(count) + " " + std::string(count == 1 ? singular : plural);
}
