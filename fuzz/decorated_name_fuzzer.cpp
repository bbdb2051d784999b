// Decoding and matching decorated names from arbitrary bytes: the module's start-up runs this
// code on every name a host exports, so no input may read out of bounds, recurse without end,
// or leave a verdict without its text. The input is lines: the first is the need, the others
// the exports it is matched against; every line is also decoded and written out on its own, and
// the exports are held to the interface's callback table as a host's.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "binding/callback_table.h"
#include "binding/decorated_name.h"
#include "binding/equivalence.h"

namespace {

class LineExports final : public binding::ExportNames {
 public:
  explicit LineExports(const std::vector<binding::TextView>& lines) : lines_(lines) {}
  std::size_t Count() const override { return lines_.size() - 1; }
  binding::TextView Name(std::size_t index) const override { return lines_[index + 1]; }

 private:
  const std::vector<binding::TextView>& lines_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each line is copied into a buffer of its own size, so that a read past its end is a read
  // past an allocation, which AddressSanitizer reports.
  std::vector<std::vector<char>> storage;
  std::vector<binding::TextView> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == '\n') {
      storage.emplace_back(reinterpret_cast<const char*>(data) + start, reinterpret_cast<const char*>(data) + i);
      start = i + 1;
    }
  }
  for (const std::vector<char>& line : storage) {
    lines.push_back(binding::TextView{line.data(), line.size()});
  }

  static binding::DecodedName decoded;
  static char text[512];
  for (const binding::TextView line : lines) {
    binding::FixedText sink(text, sizeof text);
    if (binding::Decode(line, decoded) == binding::DecodeStatus::Decoded) {
      binding::WriteDeclaration(decoded, sink);
      unsigned bytes = 0;
      binding::ArgumentBytes(decoded, bytes);
      binding::ResultClassOf(decoded);
    }
  }

  static binding::MatchWorkspace workspace;
  static char verdict[4096];
  const LineExports exports(lines);
  const binding::Match match = binding::MatchNeed(lines[0], exports, workspace);
  if (match.verdict != binding::Verdict::Missing && match.exportIndex >= exports.Count()) {
    __builtin_trap();  // a bound need must name one of the exports
  }
  binding::FixedText sink(verdict, sizeof verdict);
  binding::WriteVerdict(lines[0], match, exports, workspace, sink);
  if (sink.View().size == 0) {
    __builtin_trap();  // every verdict says something
  }
  if (binding::Decode(lines[0], decoded) == binding::DecodeStatus::Decoded && !binding::CanStandInNeutrally(decoded)) {
    sink.Clear();
    binding::WriteWhyNoNeutralDefault(decoded, sink);
  }

  // The exports as a host's callback table, with the first line as the module's one need.
  const std::vector<binding::TextView> need = {binding::TextView{}, lines[0]};
  const LineExports needs(need);
  binding::TableProblem problem;
  std::size_t from = 0;
  while (binding::NextTableProblem(exports, needs, from, workspace, problem)) {
    if (problem.exportIndex >= exports.Count()) {
      __builtin_trap();  // a problem names one of the exports
    }
    sink.Clear();
    binding::WriteTableProblem(exports, problem, workspace, sink);
  }
  return 0;
}
