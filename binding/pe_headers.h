// The headers of a PE image, read once and bounded by the bytes there are: the DOS header, the
// PE signature, the file header, the optional header with its data directories, and the
// section table. One reader for every reader of such an image: the host's check of a module
// file and its reader of a file's binding and export table (sim/platform/), over a file's bytes,
// and the module's start-up (module/msvc/host_binding.cpp), over an image the system's loader
// mapped (loaded_exports.h). Freestanding like the rest of binding/: no heap, no exceptions, no
// library, so not the host's Result either. A read that can fail returns whether it succeeded,
// its value by reference (ImageBytes::Read, PeHeaders::Directory, PeHeaders::Locate); the headers
// say where they stop being whole by a PeFault, which each reader turns into its own words; a
// look-up that finds nothing returns an empty value (an empty entry, kNoSection, empty bytes).
//
// A file and a mapped image differ in one thing, which PeForm names: where a relative virtual
// address lies. In a file it lies in the data of the section that holds it, at that section's
// raw pointer; in a mapped image it is the offset from the image's base.
#pragma once

#include <cstddef>
#include <cstdint>

#include "binding/text.h"

namespace binding {

/// An image's bytes and their bound: nothing past size is read. Offsets are 64-bit, so that no
/// sum of a 32-bit offset and a 32-bit size wraps.
class ImageBytes {
 public:
  ImageBytes() = default;
  ImageBytes(const void* data, std::size_t size) : data_(static_cast<const unsigned char*>(data)), size_(size) {}

  const unsigned char* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  /// Whether the bytes [offset, offset + length) are all there.
  bool Within(std::uint64_t offset, std::uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
  /// Whether count entries of entrySize bytes each, from offset, are all there (both 32-bit, so
  /// that their product cannot wrap).
  bool TableWithin(std::uint64_t offset, std::uint32_t count, std::uint32_t entrySize) const {
    return Within(offset, std::uint64_t{count} * entrySize);
  }
  /// The little-endian field of width bytes (1 to 4) at offset; false, and value 0, where it is
  /// not all there.
  bool Read(std::uint64_t offset, unsigned width, std::uint32_t& value) const;
  /// The same, 0 where the field is not all there.
  std::uint32_t Field(std::uint64_t offset, unsigned width) const {
    std::uint32_t value = 0;
    static_cast<void>(Read(offset, width, value));
    return value;
  }

 private:
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
};

/// The bytes of the image the system's loader mapped at base (an HMODULE), bounded by the image's
/// size as its optional header gives it (SizeOfImage). The loader has checked and mapped the
/// headers up to that field; every read past it is bounded. Empty for null, or for an image
/// without the DOS and PE signatures and a PE32 or PE32+ optional header.
ImageBytes MappedImageBytes(const void* base);

/// Where a relative virtual address lies in the bytes read.
enum class PeForm : unsigned char {
  File,    ///< a file: in the data of the section that holds it, from the section's raw pointer
  Mapped,  ///< an image as the system's loader mapped it: the address is the offset itself
};

/// Where a PE image's headers stop being whole, in the order they are read; the first counts.
enum class PeFault : unsigned char {
  None,
  NoDosHeader,        ///< fewer bytes than the DOS header's e_lfanew, at 0x3C, needs
  FileHeaderCut,      ///< the signature and the file header (24 bytes from e_lfanew) are not all there
  NoSignature,        ///< no "PE\0\0" at e_lfanew
  OptionalHeaderCut,  ///< the optional header, of the size the file header gives, runs past the end
  SectionTableCut,    ///< the section table runs past the end
};

/// A section's entry in the section table.
struct PeSection {
  TextView name;  ///< up to 8 characters, to the first NUL
  std::uint32_t virtualSize = 0;
  std::uint32_t virtualAddress = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t rawAt = 0;  ///< the raw pointer: where its data lies in a file
  std::uint32_t characteristics = 0;
};

/// Where a relative virtual address lies in the bytes: its offset, and how many bytes of the
/// same section's data follow it there (in a mapped image: to the image's end), the most that a
/// table starting there may take.
struct PeSpan {
  std::uint64_t offset = 0;
  std::uint64_t bytesLeft = 0;
};

class PeHeaders {
 public:
  static constexpr unsigned kPe32 = 0x10B;
  static constexpr unsigned kPe32Plus = 0x20B;
  static constexpr std::uint32_t kSectionEntrySize = 40;
  static constexpr std::size_t kNoSection = ~std::size_t{0};

  /// Reads the headers of bytes, which must be a PE image's ("MZ" first) to be one: every field
  /// that lies within the bytes is read, and Fault() names the first part that is not whole.
  PeHeaders(ImageBytes bytes, PeForm form);

  PeFault Fault() const { return fault_; }
  const ImageBytes& Bytes() const { return bytes_; }

  /// e_lfanew: where the signature is said to be. Past NoDosHeader.
  std::uint64_t PeAt() const { return peAt_; }
  /// Whether "PE\0\0" is at PeAt(), whatever follows it.
  bool HasSignature() const { return hasSignature_; }

  /// The file header's fields; past NoSignature.
  std::uint64_t FileHeaderAt() const { return peAt_ + 4; }
  std::uint32_t Machine() const { return machine_; }
  std::uint32_t SectionCount() const { return sectionCount_; }
  std::uint32_t OptionalSize() const { return optionalSize_; }
  std::uint32_t Characteristics() const { return characteristics_; }
  std::uint32_t SymbolTable() const { return symbolTable_; }
  std::uint32_t SymbolCount() const { return symbolCount_; }

  /// Where the optional header and the section table after it begin.
  std::uint64_t OptionalAt() const { return FileHeaderAt() + 20; }
  std::uint64_t SectionTableAt() const { return OptionalAt() + optionalSize_; }
  /// The two bytes where the optional header starts (its magic), 0 where they are not there.
  std::uint32_t Magic() const { return magic_; }
  /// Whether the magic is PE32's or PE32+'s, whose fields this reader knows.
  bool KnownMagic() const { return magic_ == kPe32 || magic_ == kPe32Plus; }
  bool Wide() const { return magic_ == kPe32Plus; }

  /// Whether the optional header holds the fields through SizeOfHeaders (its first 64 bytes,
  /// laid out alike in PE32 and PE32+), all within the bytes; the fields below are 0 otherwise.
  bool HoldsLayout() const { return holdsLayout_; }
  std::uint32_t EntryPoint() const { return LayoutField(16); }
  std::uint32_t SectionAlignment() const { return LayoutField(32); }
  std::uint32_t FileAlignment() const { return LayoutField(36); }
  std::uint32_t ImageSize() const { return LayoutField(56); }
  std::uint32_t HeadersSize() const { return LayoutField(60); }

  /// Data directory index (0 the export table, 1 the import table, ...): false where the
  /// optional header has no such entry (a magic neither PE32's nor PE32+'s, an index past the
  /// count it gives or past 16, an entry beyond its size or the bytes).
  bool Directory(std::uint32_t index, std::uint32_t& address, std::uint32_t& size) const;

  /// Whether the whole section table is there; Section() reads only such a table.
  bool SectionTableWhole() const { return sectionTableWhole_; }
  /// Entry index (below SectionCount()) of a whole section table; an empty entry otherwise.
  PeSection Section(std::size_t index) const;
  /// The index of the first section named name, or kNoSection.
  std::size_t FindSection(TextView name) const;

  /// Where rva lies in the bytes, by the form: false where no section's data there holds it (a
  /// file), or it is past the image's end (a mapped image).
  bool Locate(std::uint64_t rva, PeSpan& span) const;

 private:
  std::uint32_t LayoutField(std::uint64_t at) const { return holdsLayout_ ? bytes_.Field(OptionalAt() + at, 4) : 0; }

  ImageBytes bytes_;
  PeForm form_;
  PeFault fault_ = PeFault::None;
  std::uint64_t peAt_ = 0;
  bool hasSignature_ = false;
  std::uint32_t machine_ = 0;
  std::uint32_t sectionCount_ = 0;
  std::uint32_t optionalSize_ = 0;
  std::uint32_t characteristics_ = 0;
  std::uint32_t symbolTable_ = 0;
  std::uint32_t symbolCount_ = 0;
  std::uint32_t magic_ = 0;
  bool holdsLayout_ = false;
  bool sectionTableWhole_ = false;
};

}  // namespace binding
