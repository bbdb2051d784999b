/*
 * Reads a fixed eleven-character date by position: the month is matched by name, and day and year
 * go through one digit parser. Its -1 for a non-digit fails the range check that also rejects a
 * day of 0 or 32.
 */
#include "sim/base/date_code.h"

#include <cstring>

namespace {

int DigitsValue(const char* text, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return -1;
    }
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

int DateCodeFromText(const char* text) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Exactly "Mmm dd yyyy": eleven characters, the day's first digit possibly a space.
  if (text == nullptr || std::strlen(text) != 11 || text[3] != ' ' || text[6] != ' ') {
    return 0;
  }
  int month = 0;
  for (int i = 0; i < 12; ++i) {
    if (std::strncmp(text, kMonths[i], 3) == 0) {
      month = i + 1;
    }
  }
  const char dayText[2] = {text[4] == ' ' ? '0' : text[4], text[5]};
  const int day = DigitsValue(dayText, 2);
  const int year = DigitsValue(text + 7, 4);
  if (month == 0 || day < 1 || day > 31 || year < 0) {
    return 0;
  }
  // "Aug 30 2010" gives 2010 * 10000 + 8 * 100 + 30 = 20100830.
  return year * 10000 + month * 100 + day;
}
