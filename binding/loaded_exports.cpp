#include "binding/loaded_exports.h"

namespace binding {

LoadedImageExports::LoadedImageExports(const void* base) : pe_(MappedImageBytes(base), PeForm::Mapped) {
  std::uint32_t exportRva = 0;
  std::uint32_t exportSize = 0;
  PeSpan directory;
  // The export directory: the number of names at 24, the table of their addresses at 32.
  constexpr std::uint64_t kDirectorySize = 40;
  if (pe_.Fault() != PeFault::None || !pe_.Directory(0, exportRva, exportSize) || exportRva == 0 ||
      !pe_.Locate(exportRva, directory) || directory.bytesLeft < kDirectorySize) {
    return;
  }
  const std::uint32_t count = pe_.Bytes().Field(directory.offset + 24, 4);
  PeSpan names;
  if (pe_.Locate(pe_.Bytes().Field(directory.offset + 32, 4), names) && names.bytesLeft / 4 >= count) {
    nameTable_ = names.offset;
    count_ = count;
  }
}

TextView LoadedImageExports::Name(std::size_t index) const {
  PeSpan at;
  if (index >= count_ || !pe_.Locate(pe_.Bytes().Field(nameTable_ + 4 * std::uint64_t{index}, 4), at)) {
    return TextView{};
  }
  const auto* name = reinterpret_cast<const char*>(pe_.Bytes().Data() + at.offset);
  std::size_t size = 0;
  while (size <= kMaxNameLength && size < at.bytesLeft && name[size] != '\0') {
    ++size;
  }
  return TextView{name, size};
}

TextView LoadedImageSection(const void* base, const char* name) {
  const PeHeaders pe(MappedImageBytes(base), PeForm::Mapped);
  const std::size_t index = pe.Fault() == PeFault::None ? pe.FindSection(ViewOf(name)) : PeHeaders::kNoSection;
  if (index == PeHeaders::kNoSection) {
    return TextView{};
  }
  // As the system's loader mapped it: its virtual size from its address, within the image.
  const PeSection section = pe.Section(index);
  if (!pe.Bytes().Within(section.virtualAddress, section.virtualSize)) {
    return TextView{};
  }
  return TextView{reinterpret_cast<const char*>(pe.Bytes().Data() + section.virtualAddress), section.virtualSize};
}

std::size_t LoaderNameSearch(const ExportNames& exports, TextView name) {
  // The loader's own steps: the middle of [low, high] rounded down, so that a table out of order
  // is probed at the same names.
  std::size_t low = 0;
  std::size_t high = exports.Count();  // one past the last name still in play
  while (low < high) {
    const std::size_t middle = (low + (high - 1)) / 2;
    const TextView candidate = exports.Name(middle);
    int order = 0;
    for (std::size_t i = 0; order == 0 && (i < candidate.size || i < name.size); ++i) {
      const unsigned theirs = i < candidate.size ? static_cast<unsigned char>(candidate.data[i]) : 0U;
      const unsigned ours = i < name.size ? static_cast<unsigned char>(name.data[i]) : 0U;
      order = theirs < ours ? -1 : (theirs > ours ? 1 : 0);
    }
    if (order == 0) {
      return middle;
    }
    if (order > 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return kNoExport;
}

}  // namespace binding
