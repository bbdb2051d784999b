/*
 * Turns "NAME = value" text into a list of pairs in file order. A look-up scans that list from the
 * front, which is why the earlier of two equal names is the one found.
 */
#include "sim/formats/config_items.h"

#include "sim/base/text_fields.h"

ConfigItems ConfigItems::Parse(std::string_view file) {
  ConfigItems result;
  const std::string_view text = WithoutByteOrderMark(file);
  LineReader lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    // Only the first '=' splits the line: "A = b=c" gives the value "b=c".
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos) {
      const std::string_view name = TrimSpaces(line.substr(0, equals));
      if (!name.empty()) {
        result.items_.emplace_back(std::string(name), std::string(TrimSpaces(line.substr(equals + 1))));
      }
    }
  }
  return result;
}

const std::string* ConfigItems::Find(std::string_view name) const {
  for (const auto& [itemName, value] : items_) {
    if (EqualIgnoringCase(itemName, name)) {
      return &value;
    }
  }
  return nullptr;
}
