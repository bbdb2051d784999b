#include "binding/pe_headers.h"

namespace binding {

namespace {

// The optional header's offsets of the count of data directories, in PE32 and PE32+; the
// directories follow the count, 8 bytes each.
constexpr std::uint64_t kDirectoryCountAt = 92;
constexpr std::uint64_t kWideDirectoryCountAt = 108;
// The most directories an optional header has.
constexpr std::uint32_t kMaxDirectories = 16;
// SizeOfImage, at the same offset in PE32 and PE32+.
constexpr std::uint64_t kImageSizeAt = 56;

std::uint32_t Read32(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

bool IsSignature(const unsigned char* at) { return at[0] == 'P' && at[1] == 'E' && at[2] == 0 && at[3] == 0; }

}  // namespace

bool ImageBytes::Read(std::uint64_t offset, unsigned width, std::uint32_t& value) const {
  value = 0;
  if (!Within(offset, width)) {
    return false;
  }
  for (unsigned i = width; i-- > 0;) {
    value = value << 8 | data_[offset + i];
  }
  return true;
}

ImageBytes MappedImageBytes(const void* base) {
  const auto* image = static_cast<const unsigned char*>(base);
  if (image == nullptr || image[0] != 'M' || image[1] != 'Z') {
    return ImageBytes{};
  }
  // The headers the loader checked before it mapped them: the signature, the file header and
  // the optional header through SizeOfImage.
  const unsigned char* pe = image + Read32(image + 0x3C);
  const unsigned char* optional = pe + 24;
  const std::uint32_t magic = static_cast<std::uint32_t>(optional[0]) | static_cast<std::uint32_t>(optional[1]) << 8;
  if (!IsSignature(pe) || (magic != PeHeaders::kPe32 && magic != PeHeaders::kPe32Plus)) {
    return ImageBytes{};
  }
  return ImageBytes{image, Read32(optional + kImageSizeAt)};
}

PeHeaders::PeHeaders(ImageBytes bytes, PeForm form) : bytes_(bytes), form_(form) {
  std::uint32_t lfanew = 0;
  if (!bytes_.Read(0x3C, 4, lfanew)) {
    fault_ = PeFault::NoDosHeader;
    return;
  }
  peAt_ = lfanew;
  hasSignature_ = bytes_.Within(peAt_, 4) && IsSignature(bytes_.Data() + peAt_);
  constexpr std::uint64_t kSignatureAndFileHeader = 24;
  if (!bytes_.Within(peAt_, kSignatureAndFileHeader)) {
    fault_ = PeFault::FileHeaderCut;
    return;
  }
  if (!hasSignature_) {
    fault_ = PeFault::NoSignature;
    return;
  }
  const std::uint64_t file = FileHeaderAt();
  machine_ = bytes_.Field(file, 2);
  sectionCount_ = bytes_.Field(file + 2, 2);
  symbolTable_ = bytes_.Field(file + 8, 4);
  symbolCount_ = bytes_.Field(file + 12, 4);
  optionalSize_ = bytes_.Field(file + 16, 2);
  characteristics_ = bytes_.Field(file + 18, 2);
  // Read where the optional header starts, whatever size the file header gives it: a file whose
  // header is too short for its magic is refused as not whole by those who need it.
  magic_ = bytes_.Field(OptionalAt(), 2);
  constexpr std::uint64_t kThroughSizeOfHeaders = 64;
  const bool optionalWhole = bytes_.Within(OptionalAt(), optionalSize_);
  holdsLayout_ = optionalWhole && optionalSize_ >= kThroughSizeOfHeaders;
  sectionTableWhole_ = bytes_.TableWithin(SectionTableAt(), sectionCount_, kSectionEntrySize);
  if (!optionalWhole) {
    fault_ = PeFault::OptionalHeaderCut;
  } else if (!sectionTableWhole_) {
    fault_ = PeFault::SectionTableCut;
  }
}

bool PeHeaders::Directory(std::uint32_t index, std::uint32_t& address, std::uint32_t& size) const {
  address = 0;
  size = 0;
  if (!KnownMagic()) {
    return false;
  }
  const std::uint64_t countAt = OptionalAt() + (Wide() ? kWideDirectoryCountAt : kDirectoryCountAt);
  const std::uint64_t entry = countAt + 4 + std::uint64_t{8} * index;
  std::uint32_t count = 0;
  if (index >= kMaxDirectories || entry + 8 > SectionTableAt() || !bytes_.Read(countAt, 4, count) || index >= count ||
      !bytes_.Read(entry, 4, address)) {
    return false;
  }
  return bytes_.Read(entry + 4, 4, size);
}

PeSection PeHeaders::Section(std::size_t index) const {
  PeSection section;
  if (!sectionTableWhole_ || index >= sectionCount_) {
    return section;
  }
  const std::uint64_t entry = SectionTableAt() + std::uint64_t{kSectionEntrySize} * index;
  const char* name = reinterpret_cast<const char*>(bytes_.Data() + entry);
  while (section.name.size < 8 && name[section.name.size] != '\0') {
    ++section.name.size;
  }
  section.name.data = name;
  section.virtualSize = bytes_.Field(entry + 8, 4);
  section.virtualAddress = bytes_.Field(entry + 12, 4);
  section.rawSize = bytes_.Field(entry + 16, 4);
  section.rawAt = bytes_.Field(entry + 20, 4);
  section.characteristics = bytes_.Field(entry + 36, 4);
  return section;
}

std::size_t PeHeaders::FindSection(TextView name) const {
  for (std::size_t i = 0; sectionTableWhole_ && i < sectionCount_; ++i) {
    if (SameText(Section(i).name, name)) {
      return i;
    }
  }
  return kNoSection;
}

bool PeHeaders::Locate(std::uint64_t rva, PeSpan& span) const {
  if (form_ == PeForm::Mapped) {
    span = PeSpan{rva, rva < bytes_.Size() ? bytes_.Size() - rva : 0};
    return rva < bytes_.Size();
  }
  for (std::size_t i = 0; sectionTableWhole_ && i < sectionCount_; ++i) {
    // Of the entry only the section's address and its data's size and place, read at each
    // look-up: the reader keeps no copy of the table.
    const std::uint64_t entry = SectionTableAt() + std::uint64_t{kSectionEntrySize} * i;
    const std::uint32_t virtualAddress = bytes_.Field(entry + 12, 4);
    const std::uint32_t rawSize = bytes_.Field(entry + 16, 4);
    if (rva < virtualAddress || rva - virtualAddress >= rawSize) {
      continue;
    }
    // The first section that holds it counts; the file's end cuts its data short.
    const std::uint32_t rawAt = bytes_.Field(entry + 20, 4);
    const std::uint64_t offset = rawAt + (rva - virtualAddress);
    if (offset >= bytes_.Size()) {
      return false;
    }
    const std::uint64_t sectionEnd = std::uint64_t{rawAt} + rawSize;
    const std::uint64_t end = sectionEnd < bytes_.Size() ? sectionEnd : bytes_.Size();
    span = PeSpan{offset, end - offset};
    return true;
  }
  return false;
}

}  // namespace binding
