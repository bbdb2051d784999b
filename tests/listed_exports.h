// An executable's exports as a plain list of names, for tests that check which export a module's
// need binds to without an executable to read them from.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "binding/equivalence.h"

class ListedExports final : public binding::ExportNames {
 public:
  /// names: the exported names, decorated as the executable exports them, in export order.
  explicit ListedExports(std::vector<std::string> names) : names_(std::move(names)) {}
  std::size_t Count() const override { return names_.size(); }
  binding::TextView Name(std::size_t index) const override {
    return binding::TextView{names_[index].data(), names_[index].size()};
  }

 private:
  std::vector<std::string> names_;
};
