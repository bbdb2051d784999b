/*
 * Splits a key script into items, turns each into one or two key events and sorts these by step.
 * The first bad item ends the parse and no events are returned. An empty script, or one of
 * separators alone, gives an empty list.
 */
#include "sim/formats/key_script.h"

#include <algorithm>
#include <string>

#include "sim/base/number_format.h"
#include "sim/base/text_fields.h"
#include "sim/formats/key_codes.h"

namespace {

// Keeps empty parts, unlike SplitWords: "1::K" gives three parts, so it is refused for its empty
// action instead of being read as a press.
std::vector<std::string_view> SplitOn(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) {
      return parts;
    }
    start = end + 1;
  }
}

Problem ItemFailure(std::string_view item, std::string_view why) {
  return Fail("key event " + Quoted(item) + ": " + std::string(why));
}

}  // namespace

Result<std::vector<KeyEvent>> ParseKeyScript(std::string_view script) {
  std::vector<KeyEvent> events;
  std::string separated(script);
  std::replace(separated.begin(), separated.end(), ',', ' ');
  std::size_t start = 0;
  while (start < separated.size()) {
    // npos is the largest size, so the minimum turns "not found" into the end of the text; start
    // then lands past it and the loop stops.
    const std::size_t end = std::min(separated.find(' ', start), separated.size());
    const std::string_view item = std::string_view(separated).substr(start, end - start);
    start = end + 1;
    if (item.empty()) {
      continue;
    }
    const std::vector<std::string_view> parts = SplitOn(item, ':');
    if (parts.size() < 2 || parts.size() > 3) {
      return ItemFailure(item, "expected STEP:ACTION:KEY or STEP:KEY");
    }
    const Result<std::uint64_t> parsedStep = ParseCount(parts[0]);
    if (!parsedStep || *parsedStep == 0) {
      return ItemFailure(item, "the step must be a whole number from 1");
    }
    const std::uint64_t step = *parsedStep;
    const std::string_view action = parts.size() == 3 ? parts[1] : std::string_view("press");
    const Result<DWORD> key = KeyCodeFromName(parts.back());
    if (!key) {
      return ItemFailure(item, key.error());
    }
    if (action == "press") {
      events.push_back(KeyEvent{step, *key, true});
      events.push_back(KeyEvent{step, *key, false});
    } else if (action == "hold") {
      events.push_back(KeyEvent{step, *key, true});
    } else if (action == "release") {
      events.push_back(KeyEvent{step, *key, false});
    } else {
      return ItemFailure(item, "unknown action " + Quoted(action) + " (use press, hold or release)");
    }
  }
  // The sort must be stable: a press puts its down before its up in the same step, and swapping
  // them would leave the key down. "5:hold:K,1:K" becomes down and up at step 1, then down at step
  // 5.
  std::stable_sort(events.begin(), events.end(), [](const KeyEvent& a, const KeyEvent& b) { return a.step < b.step; });
  return events;
}
