// Numbers as text, both ways. Output is the shortest form that reads back to the same double,
// so two runs can be compared bit for bit and saved states load back exactly.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "sim/base/result.h"

/// Appends the shortest round-trip form of value to out.
void AppendNumber(std::string& out, double value);

/// Appends each of values as AppendNumber does, each after separator: " 1 2 3", ",1,2,3".
void AppendNumbers(std::string& out, std::initializer_list<double> values, char separator);

/// The whole of text, a decimal with an optional sign and exponent, as the nearest double: one
/// below the smallest subnormal as a zero of its sign. Fails "not a number" for anything else
/// (hexadecimal included), "not a finite number" for inf and nan, and "beyond the largest
/// number" for a decimal beyond the largest double (it would be an infinity).
[[nodiscard]] Result<double> ParseNumber(std::string_view text);

/// The whole of text as a non-negative whole number. Fails "not a whole number" for anything
/// else (a sign included), and "beyond the largest whole number" for one above 2^64 - 1.
[[nodiscard]] Result<std::uint64_t> ParseCount(std::string_view text);

/// The shortest round-trip form of value, as AppendNumber writes it: for a message that must not
/// round two different numbers to one ("MJD 88069.0001", not "MJD 88069").
std::string ExactNumber(double value);

/// value to six significant digits ("%.6g"), for text people read: the event log, a title.
std::string ShortNumber(double value);

/// count and the noun that fits it, for messages: "1 byte", "0 bytes", "2 bytes".
std::string CountOf(std::uint64_t count, std::string_view singular, std::string_view plural);
