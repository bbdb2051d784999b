#include "sim/formats/config_items.h"

#include "sim/base/text_fields.h"

ConfigItems ConfigItems::Parse(std::string_view file) {
  ConfigItems result;
  const std::string_view text = WithoutByteOrderMark(file);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string_view line = text.substr(start, end - start);
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos) {
      const std::string_view name = TrimSpaces(line.substr(0, equals));
      if (!name.empty()) {
        result.items_.emplace_back(std::string(name), std::string(TrimSpaces(line.substr(equals + 1))));
      }
    }
    start = end + 1;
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
