// Numbers as text, both ways. Output is the shortest form that reads back to the same double,
// so two runs can be compared bit for bit and saved states load back exactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// Appends the shortest round-trip form of value to out.
void AppendNumber(std::string& out, double value);

/// The shortest round-trip form of value.
std::string FormatNumber(double value);

/// Reads the whole of text as a finite double; false if it is anything else.
bool ParseNumber(std::string_view text, double& value);

/// Reads the whole of text as a non-negative whole number; false if it is anything else.
bool ParseCount(std::string_view text, std::uint64_t& value);

/// value to six significant digits ("%.6g"), for text people read: the event log, a title.
std::string ShortNumber(double value);
