/*
 * Checks whether a document is well-formed XML of a plain kind and describes the first problem it
 * meets, or returns an empty string. Problem first decodes the whole text to check its characters,
 * then walks it again by bytes with at_ as the shared position. Name, SkipSpace and Reference each
 * move at_ past what they read, so the order of their calls is the grammar. DOCTYPE, CDATA and
 * processing instructions count as problems.
 */
#include "xml_check.h"

#include <cstdint>
#include <set>
#include <vector>

namespace {

// The code point of the UTF-8 sequence at text[at], moving at past it; -1 for a byte sequence
// that is not UTF-8 (overlong, surrogate, beyond U+10FFFF, cut short).
long DecodeUtf8(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  long code = 0;
  long least = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  // The lead byte gives the length, the first bits of the code and the least code that needs this
  // length. E2 82 AC starts with 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364, which is
  // U+20AC.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return -1;
  }
  // Checked before the loop so that a sequence cut short at the end is not read past the text.
  if (at + length > text.size()) {
    return -1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      return -1;
    }
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // C0 80 decodes to 0, below the least value 0x80 for two bytes, and so is refused as overlong.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return -1;
  }
  at += length;
  return code;
}

bool IsXmlChar(long c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Each byte of a multi-byte character counts as a name character, so non-ASCII names pass without
// being decoded; the cast is needed where char is signed.
bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::string Problem() {
    for (std::size_t at = 0; at < text_.size();) {
      const std::size_t here = at;
      // DecodeUtf8 returns -1 for bad bytes, which IsXmlChar refuses too, so one test covers both.
      // A failed decode leaves the position unmoved, but the return ends the loop.
      if (!IsXmlChar(DecodeUtf8(text_, at))) {
        return "byte " + std::to_string(here) + ": not an XML character or not UTF-8";
      }
    }
    // Accepted only at the very start. Anywhere later "<?" reaches the element branch and fails
    // there, as '?' starts no name.
    if (text_.substr(0, 5) == "<?xml") {
      const std::size_t end = text_.find("?>");
      if (end == std::string_view::npos) {
        return "an XML declaration without its end";
      }
      at_ = end + 2;
    }
    // Names of the elements still open, innermost last; they are views into the text, not copies.
    std::vector<std::string_view> open;
    int roots = 0;
    while (at_ < text_.size()) {
      // Comments and end tags must be tested before the plain '<' below, which would refuse them
      // for having no name. compare shortens its range at the end of the text, so a cut-off "<!-"
      // is no overrun.
      if (text_.compare(at_, 4, "<!--") == 0) {
        const std::size_t end = text_.find("-->", at_ + 4);
        if (end == std::string_view::npos) {
          return Here("a comment without its end");
        }
        at_ = end + 3;
      } else if (text_[at_] == '<' && at_ + 1 < text_.size() && text_[at_ + 1] == '/') {
        at_ += 2;
        const std::string_view name = Name();
        SkipSpace();
        if (name.empty() || at_ >= text_.size() || text_[at_] != '>') {
          return Here("a bad end tag");
        }
        ++at_;
        if (open.empty() || open.back() != name) {
          return Here("end tag </" + std::string(name) + "> does not close the open element");
        }
        open.pop_back();
      } else if (text_[at_] == '<') {
        ++at_;
        const std::string_view name = Name();
        if (name.empty()) {
          return Here("a '<' that starts no element");
        }
        // Counts an element only when none is open, so nested ones leave roots alone: in <a/><b/>
        // the second raises it to 2.
        if (open.empty() && ++roots > 1) {
          return Here("a second root element");
        }
        std::set<std::string_view> attributes;
        while (true) {
          const bool spaced = SkipSpace();
          if (at_ >= text_.size()) {
            return Here("a start tag without its end");
          }
          // An empty element is complete here and never goes on the stack, as no end tag will
          // follow.
          if (text_.compare(at_, 2, "/>") == 0) {
            at_ += 2;
            break;
          }
          if (text_[at_] == '>') {
            ++at_;
            open.push_back(name);
            break;
          }
          const std::string_view attribute = Name();
          // White space must come before each attribute, so a="1"b="2" is refused, while none is
          // needed before '>' or "/>". insert reports false for a name this tag already has.
          if (!spaced || attribute.empty() || !attributes.insert(attribute).second) {
            return Here("a bad or repeated attribute name");
          }
          SkipSpace();
          if (at_ >= text_.size() || text_[at_] != '=') {
            return Here("an attribute without '='");
          }
          ++at_;
          SkipSpace();
          if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\'')) {
            return Here("an attribute value without quotes");
          }
          // Remembers which quote opened the value, so the other kind may stand inside it.
          const char quote = text_[at_++];
          while (at_ < text_.size() && text_[at_] != quote) {
            if (text_[at_] == '<') {
              return Here("'<' in an attribute value");
            }
            if (text_[at_] == '&' && !Reference()) {
              return Here("a bad reference in an attribute value");
            }
            if (text_[at_] != '&') {
              ++at_;
            }
          }
          if (at_ >= text_.size()) {
            return Here("an attribute value without its closing quote");
          }
          ++at_;
        }
      } else {
        if (text_[at_] == '&') {
          if (!Reference()) {
            return Here("a bad reference in text");
          }
          // Reference has already moved past the ';', so the next character needs all the checks
          // from the top of the loop.
          continue;
        }
        if (text_.compare(at_, 3, "]]>") == 0) {
          return Here("]]> in text");
        }
        if (open.empty() && !IsSpace(text_[at_])) {
          return Here("text outside the root element");
        }
        ++at_;
      }
    }
    if (!open.empty()) {
      return "element <" + std::string(open.back()) + "> is not closed";
    }
    return roots == 1 ? "" : "no root element";
  }

 private:
  // The offset is where reading stopped, not where the construct began: <a></b> reports byte 7,
  // just after the '>'.
  std::string Here(const std::string& what) const { return "byte " + std::to_string(at_) + ": " + what; }

  bool SkipSpace() {
    const std::size_t start = at_;
    while (at_ < text_.size() && IsSpace(text_[at_])) {
      ++at_;
    }
    return at_ > start;
  }

  // Returns an empty view and leaves at_ alone when no name starts here; callers take that as the
  // error.
  std::string_view Name() {
    const std::size_t start = at_;
    if (at_ < text_.size() && IsNameStart(text_[at_])) {
      while (at_ < text_.size() && IsNameChar(text_[at_])) {
        ++at_;
      }
    }
    return text_.substr(start, at_ - start);
  }

  // An entity or character reference at '&', which it moves past; false for anything else.
  bool Reference() {
    const std::size_t end = text_.find(';', at_);
    if (end == std::string_view::npos) {
      return false;
    }
    const std::string_view body = text_.substr(at_ + 1, end - at_ - 1);
    at_ = end + 1;
    static const std::set<std::string_view> kEntities = {"lt", "gt", "amp", "quot", "apos"};
    if (kEntities.count(body) != 0) {
      return true;
    }
    if (body.size() < 2 || body[0] != '#') {
      return false;
    }
    // Only a lower-case x marks hexadecimal; in "&#X41;" the X is read as a digit and refused.
    const bool hex = body[1] == 'x';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) {
      return false;
    }
    long code = 0;
    for (char c : digits) {
      // Setting bit 0x20 turns A-F into a-f, so both cases count: "&#x4A;" gives 4 * 16 + 10 = 74,
      // the letter J.
      const int digit = c >= '0' && c <= '9'                            ? c - '0'
                        : hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                                        : -1;
      if (digit < 0) {
        return false;
      }
      code = code * (hex ? 16 : 10) + digit;
    }
    // A reference cannot bring in a character the text itself may not hold, such as "&#0;".
    return IsXmlChar(code);
  }

  // Not owned: the document must outlive the Reader.
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::string XmlProblem(std::string_view document) { return Reader(document).Problem(); }
