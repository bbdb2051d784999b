// The names a loaded PE image exports, read in place from its export directory, and its
// sections: what the module's start-up binds against in the file that provides its host
// functions, and what the Windows host checks a module's needs against in itself. The headers are
// read by binding/pe_headers.h over the image as the system's loader mapped it (a relative
// address is an offset from its base), bounded by the image's size. Freestanding like the rest
// of binding/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "binding/equivalence.h"
#include "binding/pe_headers.h"

namespace binding {

class LoadedImageExports final : public ExportNames {
 public:
  /// base: the image as the system's loader mapped it (an HMODULE). Null, an image with no
  /// export directory, or one whose directory or name table lies beyond the image's size,
  /// exports no names.
  explicit LoadedImageExports(const void* base);

  std::size_t Count() const override { return count_; }
  /// A name runs to its NUL, or to kMaxNameLength + 1 characters at most (which no decoding
  /// accepts), so that a name without an end is never read past that, nor past the image's end.
  TextView Name(std::size_t index) const override;

 private:
  PeHeaders pe_;
  std::uint64_t nameTable_ = 0;  ///< where the 32-bit relative addresses of the names are, one per name
  std::size_t count_ = 0;
};

/// The bytes of the section named name (at most 8 characters) in a loaded image's own section
/// table, as the system's loader mapped them (its virtual size); data is null if the image has
/// no such section, or its bytes lie beyond the image's size. The first of that name counts, as for a host that reads
/// the file.
TextView LoadedImageSection(const void* base, const char* name);

/// The index of the export named name as Windows' loader finds it (GetProcAddress, and each import
/// by name that its hint misses): a binary search of the export names, compared byte by byte as
/// unsigned characters, which a linker writes in that order. In a table out of that order the
/// search may miss a name that is there: kNoExport, as for one that is not.
std::size_t LoaderNameSearch(const ExportNames& exports, TextView name);

}  // namespace binding
