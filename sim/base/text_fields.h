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

/// One unit of a text as a message shows it: a UTF-8 character, or one byte that is none. Valid
/// UTF-8 is shown unchanged, except that no control character can pass: a C0 control byte, DEL
/// and every byte of no valid character are written as \xNN, a C1 control (U+0080 to U+009F,
/// which a terminal obeys as it does ESC sequences: U+009B is CSI) as \u00NN. Nothing a message
/// shows can then run over lines or send the terminal a command.
struct TextUnit {
  enum class Form : unsigned char {
    AsIs,        ///< valid UTF-8 other than a control: shown unchanged
    ByteEscape,  ///< a C0 control byte, DEL, or a byte of no valid UTF-8 character: \xNN
    C1Escape,    ///< a C1 control character, U+0080 to U+009F: \u00NN
  };
  std::size_t length;  ///< bytes of the text it spans
  Form form;

  /// The bytes it takes in a message.
  std::size_t ShownLength() const { return form == Form::AsIs ? length : form == Form::ByteEscape ? 4 : 6; }
};

/// The unit of text that starts at byte at (below text.size()).
TextUnit MeasureTextUnit(std::string_view text, std::size_t at);

/// Appends the unit of text at byte at, as MeasureTextUnit found it, in the form it is shown in.
void AppendTextUnit(std::string& out, std::string_view text, std::size_t at, TextUnit unit);

/// text as a message may quote it: its first most bytes (not cutting a UTF-8 character), each
/// unit in the form it is shown in, and "..." after them when there is more.
std::string Excerpt(std::string_view text, std::size_t most = kExcerptLength);

/// The longest line a message may be, its line end (\r\n on Windows) included: whatever it
/// holds of files and names, a junk input makes no endless "line" of it.
constexpr std::size_t kMessageLength = 1024;

/// Excerpt(text) in double quotes: how a message names a word it was given.
std::string Quoted(std::string_view text);

/// Whether text holds a control character, which no name may hold: a C0 control (a byte below
/// 0x20), DEL, or a C1 control (U+0080 to U+009F, such as U+009B, a terminal's CSI).
bool HasControlCharacter(std::string_view text);
