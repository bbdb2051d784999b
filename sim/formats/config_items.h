// The items of a configuration file: lines "NAME = value". Names match ignoring letter case,
// values lose their surrounding spaces, lines without '=' are comments, and the first of two
// items with one name counts. A UTF-8 byte-order mark at the start is not part of the text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ConfigItems {
 public:
  static ConfigItems Parse(std::string_view text);

  /// The value of the item name, or null if the file has none.
  const std::string* Find(std::string_view name) const;

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};
