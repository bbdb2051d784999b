#include "binding/loaded_exports.h"

namespace binding {

namespace {

unsigned long Read32(const unsigned char* at) {
  return static_cast<unsigned long>(at[0]) | static_cast<unsigned long>(at[1]) << 8 |
         static_cast<unsigned long>(at[2]) << 16 | static_cast<unsigned long>(at[3]) << 24;
}

unsigned Read16(const unsigned char* at) { return static_cast<unsigned>(at[0]) | static_cast<unsigned>(at[1]) << 8; }

}  // namespace

LoadedImageExports::LoadedImageExports(const void* base) {
  const auto* image = static_cast<const unsigned char*>(base);
  if (image == nullptr || image[0] != 'M' || image[1] != 'Z') {
    return;
  }
  const unsigned char* pe = image + Read32(image + 0x3C);
  if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) {
    return;
  }
  const unsigned char* optional = pe + 24;
  const unsigned magic = Read16(optional);
  if (magic != 0x10b && magic != 0x20b) {
    return;
  }
  // The count of data directories, then the directories; the export directory is the first.
  const unsigned char* directoryCount = optional + (magic == 0x20b ? 108 : 92);
  if (Read32(directoryCount) < 1) {
    return;
  }
  const unsigned long exportRva = Read32(directoryCount + 4);
  if (exportRva == 0) {
    return;
  }
  const unsigned char* directory = image + exportRva;
  base_ = image;
  count_ = Read32(directory + 24);
  nameTable_ = image + Read32(directory + 32);
}

TextView LoadedImageExports::Name(std::size_t index) const {
  if (index >= count_) {
    return TextView{};
  }
  const auto* name = reinterpret_cast<const char*>(base_ + Read32(nameTable_ + 4 * index));
  std::size_t size = 0;
  while (size <= kMaxNameLength && name[size] != '\0') {
    ++size;
  }
  return TextView{name, size};
}

TextView LoadedImageSection(const void* base, const char* name) {
  const auto* image = static_cast<const unsigned char*>(base);
  if (image == nullptr || image[0] != 'M' || image[1] != 'Z') {
    return TextView{};
  }
  const unsigned char* pe = image + Read32(image + 0x3C);
  if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) {
    return TextView{};
  }
  // The COFF header: the number of sections at 2, the optional header's size at 16; the section
  // table follows the optional header, 40 bytes an entry: the name (8 bytes, NUL-padded), the
  // virtual size, the virtual address.
  const unsigned sectionCount = Read16(pe + 6);
  const unsigned char* table = pe + 24 + Read16(pe + 20);
  const TextView wanted = ViewOf(name);
  for (unsigned i = 0; i < sectionCount; ++i) {
    const unsigned char* entry = table + std::size_t{40} * i;
    std::size_t length = 0;
    while (length < 8 && entry[length] != 0) {
      ++length;
    }
    if (SameText(TextView{reinterpret_cast<const char*>(entry), length}, wanted)) {
      return TextView{reinterpret_cast<const char*>(image + Read32(entry + 12)), Read32(entry + 8)};
    }
  }
  return TextView{};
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
