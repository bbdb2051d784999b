// Splitting the simulator's line-oriented text files into words, and quoting what was read
// in a message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// text without leading and trailing spaces, tabs and line ends.
std::string_view TrimSpaces(std::string_view text);

/// Reads a text a line at a time. A line ends at '\n', which is not part of it, nor is a '\r'
/// before it (files written on Windows); a line end at the very end starts no further line.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  /// The next line into line, pointing into the text; false, leaving line alone, after the last.
  bool Next(std::string_view& line);

 private:
  std::string_view text_;
  std::size_t start_ = 0;
};

/// The words of line, separated by runs of spaces or tabs. The views point into line.
std::vector<std::string_view> SplitWords(std::string_view line);

/// text without a UTF-8 byte-order mark at its start, which editors on Windows put there and
/// which would otherwise be read as part of the first line's first word.
std::string_view WithoutByteOrderMark(std::string_view text);

/// Whether a and b are equal ignoring ASCII letter case.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

/// How much of a user's text a message quotes: enough to recognise it, not a junk line whole.
constexpr std::size_t kExcerptLength = 80;

/// text as a message may show it: its first most bytes (not cutting a UTF-8 character), "..."
/// after them when there is more, and every control byte (and DEL) written as \xNN, so that it
/// can neither run over lines nor send the terminal commands.
std::string Excerpt(std::string_view text, std::size_t most = kExcerptLength);

/// The longest line one message may be: whatever it holds of files and names, a junk input
/// makes no endless "line" of it.
constexpr std::size_t kMessageLength = 1024;

/// Excerpt(text) in double quotes: how a message names a word it was given.
std::string Quoted(std::string_view text);

/// Whether text holds a control byte (below 0x20, or DEL), which no name may hold.
bool HasControlByte(std::string_view text);
