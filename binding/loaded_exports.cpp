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

}  // namespace binding
