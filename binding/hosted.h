// The binding as hosted code uses it with the standard library's strings: corvane-sim, its
// tests, fuzzers and benchmark. Header-only, and never included by the module's freestanding
// start-up, which reads its exports from the loaded image and writes into fixed buffers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binding/equivalence.h"
#include "binding/text.h"

namespace binding {

/// The view of text's bytes; valid while text is unchanged.
inline TextView View(std::string_view text) { return TextView{text.data(), text.size()}; }

/// A sink that appends every piece to a string it does not own.
class StringSink final : public TextSink {
 public:
  explicit StringSink(std::string& text) : text_(text) {}
  using TextSink::Write;
  void Write(TextView piece) override { text_.append(piece.data, piece.size); }

 private:
  std::string& text_;
};

/// A host's exports as a list of names it holds: names decorated as the executable exports them,
/// in export order.
class ExportNameList final : public ExportNames {
 public:
  explicit ExportNameList(std::vector<std::string> names) : names_(std::move(names)) {}
  std::size_t Count() const override { return names_.size(); }
  TextView Name(std::size_t index) const override { return View(names_[index]); }

 private:
  std::vector<std::string> names_;
};

}  // namespace binding
