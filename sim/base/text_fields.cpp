/*
 * Cuts text into lines, words and trimmed pieces, and makes text fit to show in messages. The
 * cutting functions return views into the caller's characters, so those must outlive the results.
 * For display, MeasureTextUnit classifies the bytes at a position as one unit and AppendTextUnit
 * writes that unit, unchanged or escaped; a caller then advances by the unit's length, as Excerpt
 * does.
 */
#include "sim/base/text_fields.h"

#include <cassert>
#include <cstdio>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsControl(char c) {
  // Where char is signed, bytes from 0x80 up are negative and would pass the test below 0x20
  // without this cast.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsSpace(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

bool LineReader::Next(std::string_view& line) {
  if (start_ >= text_.size()) {
    return false;
  }
  std::size_t end = text_.find('\n', start_);
  if (end == std::string_view::npos) {
    end = text_.size();
  }
  line = text_.substr(start_, end - start_);
  // Steps past the line feed, or to one beyond the size after an unterminated last line, hence the
  // >= above. "a\n\nb" gives "a", "" and "b"; "a\n" gives only "a".
  start_ = end + 1;
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return true;
}

std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && IsSpace(line[at])) {
      ++at;
    }
    const std::size_t start = at;
    while (at < line.size() && !IsSpace(line[at])) {
      ++at;
    }
    // Trailing spaces leave at equal to start, so no empty word is added.
    if (at > start) {
      words.push_back(line.substr(start, at - start));
    }
  }
  return words;
}

std::string_view WithoutByteOrderMark(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  return text;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) {
      return false;
    }
  }
  return true;
}

TextUnit MeasureTextUnit(std::string_view text, std::size_t at) {
  assert(at < text.size() && "a unit starts within the text");
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    return TextUnit{1, lead < 0x20 || lead == 0x7F ? TextUnit::Form::ByteEscape : TextUnit::Form::AsIs};
  }
  // The well-formed sequences: a lead byte, and continuation bytes of which the first may have a
  // narrower range, so that no code point has two forms and none is a surrogate or beyond U+10FFFF.
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After 0xE0 a second byte below 0xA0 would encode a code point under U+0800, which has a
    // shorter form; after 0xED one above 0x9F would encode a surrogate.
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  }
  if (length == 0 || text.size() - at < length) {
    // Only the lead byte is consumed, so measuring resumes at the very next byte: 0xE2 followed by
    // "A" shows as \xE2 and then A.
    return TextUnit{1, TextUnit::Form::ByteEscape};
  }
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) {
      return TextUnit{1, TextUnit::Form::ByteEscape};
    }
  }
  // U+0080 to U+009F, the C1 controls, are 0xC2 0x80 to 0xC2 0x9F.
  const bool c1 = lead == 0xC2 && byte(at + 1) <= 0x9F;
  return TextUnit{length, c1 ? TextUnit::Form::C1Escape : TextUnit::Form::AsIs};
}

void AppendTextUnit(std::string& out, std::string_view text, std::size_t at, TextUnit unit) {
  assert(at < text.size() && unit.length <= text.size() - at && "the unit MeasureTextUnit found at at");
  assert((unit.form != TextUnit::Form::C1Escape || unit.length == 2) && "a C1 control is two bytes");
  char escaped[8];
  int written = 0;
  switch (unit.form) {
    case TextUnit::Form::AsIs:
      out.append(text, at, unit.length);
      return;
    case TextUnit::Form::ByteEscape:
      written = std::snprintf(escaped, sizeof escaped, "\\x%02X",
                              static_cast<unsigned>(static_cast<unsigned char>(text[at])));
      break;
    case TextUnit::Form::C1Escape:
      // In this range the second byte equals the code point: 0xC2 0x85 is U+0085.
      written = std::snprintf(escaped, sizeof escaped, "\\u%04X",
                              static_cast<unsigned>(static_cast<unsigned char>(text[at + 1])));
      break;
  }
  assert(static_cast<std::size_t>(written) == unit.ShownLength() && "the escape is as long as it is shown");
  static_cast<void>(written);
  out += escaped;
}

std::string Excerpt(std::string_view text, std::size_t most) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const TextUnit unit = MeasureTextUnit(text, at);
    // The limit counts bytes of text, not characters shown, so escapes and the final dots can make
    // the result longer than most. A unit that would cross the limit is left out whole: with most
    // 3, "ab" and a two-byte character give "ab...".
    if (at + unit.length > most) {
      break;
    }
    AppendTextUnit(out, text, at, unit);
    at += unit.length;
  }
  if (at < text.size()) {
    out += "...";
  }
  return out;
}

std::string Quoted(std::string_view text) { return "\"" + Excerpt(text) + "\""; }

bool HasControlCharacter(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    // A C1 control, U+0080 to U+009F, is 0xC2 then 0x80 to 0x9F in UTF-8.
    const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0U;
    // 0xC2 is never a continuation byte, so stepping bytewise cannot mistake the inside of a
    // well-formed character for a C1 control. At the last byte next is 0, which fails the range
    // test.
    if (IsControl(text[at]) || (static_cast<unsigned char>(text[at]) == 0xC2 && next >= 0x80 && next <= 0x9F)) {
      return true;
    }
  }
  return false;
}
