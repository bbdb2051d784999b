// Splitting the simulator's line-oriented text files into words.
#pragma once

#include <string_view>
#include <vector>

/// text without leading and trailing spaces, tabs and line ends.
std::string_view TrimSpaces(std::string_view text);

/// The words of line, separated by runs of spaces or tabs. The views point into line.
std::vector<std::string_view> SplitWords(std::string_view line);

/// text without a UTF-8 byte-order mark at its start, which editors on Windows put there and
/// which would otherwise be read as part of the first line's first word.
std::string_view WithoutByteOrderMark(std::string_view text);

/// Whether a and b are equal ignoring ASCII letter case.
bool EqualIgnoringCase(std::string_view a, std::string_view b);
