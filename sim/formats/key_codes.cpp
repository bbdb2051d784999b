/*
 * Translates between key names and keyboard codes through one table searched in both directions,
 * with 0xNN as the fallback for codes that have no entry. What KeyName writes, KeyCodeFromName
 * reads back to the same code.
 */
#include "sim/formats/key_codes.h"

#include <cassert>
#include <charconv>

#include "sim/base/text_fields.h"

namespace {

struct NamedKey {
  const char* name;
  DWORD code;
};

// Scan codes of the PC keyboard, row by row.
constexpr NamedKey kNamedKeys[] = {
    {"ESCAPE", 0x01}, {"1", 0x02},      {"2", 0x03}, {"3", 0x04}, {"4", 0x05},     {"5", 0x06}, {"6", 0x07},
    {"7", 0x08},      {"8", 0x09},      {"9", 0x0A}, {"0", 0x0B}, {"TAB", 0x0F},   {"Q", 0x10}, {"W", 0x11},
    {"E", 0x12},      {"R", 0x13},      {"T", 0x14}, {"Y", 0x15}, {"U", 0x16},     {"I", 0x17}, {"O", 0x18},
    {"P", 0x19},      {"RETURN", 0x1C}, {"A", 0x1E}, {"S", 0x1F}, {"D", 0x20},     {"F", 0x21}, {"G", 0x22},
    {"H", 0x23},      {"J", 0x24},      {"K", 0x25}, {"L", 0x26}, {"Z", 0x2C},     {"X", 0x2D}, {"C", 0x2E},
    {"V", 0x2F},      {"B", 0x30},      {"N", 0x31}, {"M", 0x32}, {"SPACE", 0x39},
};

}  // namespace

Result<DWORD> KeyCodeFromName(std::string_view name) {
  for (const NamedKey& key : kNamedKeys) {
    if (EqualIgnoringCase(name, key.name)) {
      return key.code;
    }
  }
  // The size test refuses a bare "0x". A lone "0" does not get this far: the table holds it as
  // code 0x0B.
  if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
    unsigned value = 0;
    const char* end = name.data() + name.size();
    const std::from_chars_result read = std::from_chars(name.data() + 2, end, value, 16);
    // The digits must run to the end of the name, so "0x1G" fails, and "0x100" is 256, one past
    // the last code.
    if (read.ec == std::errc() && read.ptr == end && value < 256) {
      return static_cast<DWORD>(value);
    }
  }
  return Fail("unknown key " + Quoted(name) + " (use a letter, a digit or 0xNN)");
}

std::string KeyName(DWORD code) {
  assert(code < 256 && "a code of the keyboard table");
  for (const NamedKey& key : kNamedKeys) {
    if (key.code == code) {
      return key.name;
    }
  }
  constexpr char kHex[] = "0123456789ABCDEF";
  // High digit first, and both digits even for small codes: 0x0C gives "0x0C".
  return std::string("0x") + kHex[(code >> 4) & 0xF] + kHex[code & 0xF];
}
