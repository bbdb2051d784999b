// The names a loaded PE image exports, read in place from its export directory: what the
// module's start-up binds against in the file that provides its host functions, and what the
// Windows host checks a module's needs against in itself. Freestanding like the rest of binding/.
#pragma once

#include <cstddef>

#include "binding/equivalence.h"

namespace binding {

class LoadedImageExports final : public ExportNames {
 public:
  /// base: the image as the system's loader mapped it (an HMODULE), whose headers and tables the
  /// loader has checked. Null, or an image with no export directory, exports no names.
  explicit LoadedImageExports(const void* base);

  std::size_t Count() const override { return count_; }
  /// A name runs to its NUL, or to kMaxNameLength + 1 characters at most (which no decoding
  /// accepts), so that a name without an end is never read past that.
  TextView Name(std::size_t index) const override;

 private:
  const unsigned char* base_ = nullptr;
  const unsigned char* nameTable_ = nullptr;  ///< 32-bit relative addresses, one per name
  std::size_t count_ = 0;
};

/// The bytes of the section named name (at most 8 characters) in a loaded image's own section
/// table, as the system's loader mapped them (its virtual size); data is null if the image has
/// no such section. The first of that name counts, as for a host that reads the file.
TextView LoadedImageSection(const void* base, const char* name);

/// The index of the export named name as Windows' loader finds it (GetProcAddress, and each import
/// by name that its hint misses): a binary search of the export names, compared byte by byte as
/// unsigned characters, which a linker writes in that order. In a table out of that order the
/// search may miss a name that is there: kNoExport, as for one that is not.
std::size_t LoaderNameSearch(const ExportNames& exports, TextView name);

}  // namespace binding
