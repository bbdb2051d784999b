// Builds PE images in memory, as a linker lays them out, with the parts a host reads before it
// loads a file: the headers, sections of given bytes, an import table and an export table. For
// tests of the readers of such files, which must take their bytes as they come.
#pragma once

#include <cassert>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// Writes value into bytes at at, least significant byte first, in width bytes.
/// Written through replace, not by index: GCC's overflow warning, inlined at -O3 into a string
/// it cannot see the size of, takes an index into it for a write past a 32-byte object.
inline void Put(std::string& bytes, std::size_t at, std::uint32_t value, unsigned width) {
  assert(at + width <= bytes.size() && "a field inside the image");
  std::string little(width, '\0');
  for (unsigned i = 0; i < width; ++i) {
    little[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  bytes.replace(at, width, little);
}

// A 32-bit PE image (or a 64-bit one, Wide) with the headers and sections, each section at RVA
// 0x1000 * (its index + 1), their data back to back in the file from offset 0x400.
class PeImageBuilder {
 public:
  static constexpr std::uint32_t kFirstSectionAt = 0x400;

  static constexpr std::uint32_t RvaOf(std::size_t section) { return 0x1000 * static_cast<std::uint32_t>(section + 1); }

  PeImageBuilder& Section(const std::string& name, const std::string& data) {
    sections_.emplace_back(name, data);
    return *this;
  }
  /// An ".idata" section that imports, by name, each DLL's functions; the import directory
  /// points at it.
  PeImageBuilder& Imports(const std::vector<std::pair<std::string, std::vector<std::string>>>& dlls) {
    importRva_ = RvaOf(sections_.size());
    return Section(".idata", ImportData(dlls, importRva_));
  }
  PeImageBuilder& ImportDirectory(std::uint32_t rva) {
    importRva_ = rva;
    return *this;
  }
  /// An ".edata" section that exports these names, in the order given (a linker sorts them),
  /// one function each; the export directory points at it. A name given a text in forwarders is
  /// forwarded there ("DLL.name").
  PeImageBuilder& Exports(const std::vector<std::string>& names, const std::vector<std::string>& forwarders = {}) {
    exportRva_ = RvaOf(sections_.size());
    Section(".edata", ExportData(names, exportRva_, forwarders));
    exportSize_ = static_cast<std::uint32_t>(sections_.back().second.size());
    return *this;
  }
  /// An export directory of size bytes at rva, in a section of the caller's.
  PeImageBuilder& ExportDirectory(std::uint32_t rva, std::uint32_t size) {
    exportRva_ = rva;
    exportSize_ = size;
    return *this;
  }
  /// A module's lists of the host functions it binds at load time: ".hostfns" of these bytes, and
  /// ".hostcnt" holding builtCount, the count the module was built with.
  PeImageBuilder& HostFunctions(const std::string& list, std::uint32_t builtCount) {
    std::string count(4, '\0');
    Put(count, 0, builtCount, 4);
    return Section(".hostfns", list).Section(".hostcnt", count);
  }
  /// A PE32+ (64-bit) image instead of a PE32 one.
  PeImageBuilder& Wide() {
    wide_ = true;
    return *this;
  }

  std::string Build() const {
    std::string image(kFirstSectionAt, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    constexpr std::uint32_t kPeAt = 0x80;
    Put(image, 0x3C, kPeAt, 4);
    image.replace(kPeAt, 4, std::string("PE\0\0", 4));
    const std::uint32_t coff = kPeAt + 4;
    Put(image, coff, wide_ ? 0x8664 : 0x14C, 2);  // x86-64 or i386
    Put(image, coff + 2, static_cast<std::uint32_t>(sections_.size()), 2);
    const std::uint32_t optionalSize = wide_ ? 240 : 224;
    Put(image, coff + 16, optionalSize, 2);
    Put(image, coff + 18, 0x2102, 2);  // an executable image, for a 32-bit machine, a DLL
    const std::uint32_t optional = coff + 20;
    Put(image, optional, wide_ ? 0x20B : 0x10B, 2);  // PE32+ or PE32
    // Sections at multiples of 0x1000 after the headers, each its data's size, in an image
    // that ends with the last of them.
    constexpr std::uint32_t kSectionAlignment = 0x1000;
    Put(image, optional + 32, kSectionAlignment, 4);
    Put(image, optional + 36, 0x200, 4);  // the file alignment
    std::uint32_t imageSize = kSectionAlignment;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
      const auto size = static_cast<std::uint32_t>(sections_[i].second.size());
      const std::uint32_t end = RvaOf(i) + (size + kSectionAlignment - 1) / kSectionAlignment * kSectionAlignment;
      imageSize = end > imageSize ? end : imageSize;
    }
    Put(image, optional + 56, imageSize, 4);
    Put(image, optional + 60, kFirstSectionAt, 4);  // the size of the headers
    const std::uint32_t directories = optional + (wide_ ? 112 : 96);
    Put(image, directories - 4, 16, 4);  // the number of data directories
    Put(image, directories, exportRva_, 4);
    Put(image, directories + 4, exportSize_, 4);
    Put(image, directories + 8, importRva_, 4);
    Put(image, directories + 12, importRva_ != 0 ? 40 : 0, 4);
    std::uint32_t at = kFirstSectionAt;
    std::string data;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
      const std::uint32_t entry = optional + optionalSize + 40 * static_cast<std::uint32_t>(i);
      const std::string& bytes = sections_[i].second;
      image.replace(entry, sections_[i].first.size(), sections_[i].first);
      Put(image, entry + 8, static_cast<std::uint32_t>(bytes.size()), 4);
      Put(image, entry + 12, RvaOf(i), 4);
      Put(image, entry + 16, static_cast<std::uint32_t>(bytes.size()), 4);
      Put(image, entry + 20, at, 4);
      at += static_cast<std::uint32_t>(bytes.size());
      data += bytes;
    }
    return image + data;
  }

  /// Descriptors first (one per DLL and the zero entry), then per DLL its lookup table, its
  /// address table, its hint-and-name entries and its name.
  static std::string ImportData(const std::vector<std::pair<std::string, std::vector<std::string>>>& dlls,
                                std::uint32_t rva) {
    std::string data((dlls.size() + 1) * 20, '\0');
    for (std::size_t d = 0; d < dlls.size(); ++d) {
      const std::size_t count = dlls[d].second.size();
      const auto lookupAt = static_cast<std::uint32_t>(data.size());
      const auto addressAt = static_cast<std::uint32_t>(lookupAt + (count + 1) * 4);
      data.append((count + 1) * 8, '\0');
      for (std::size_t f = 0; f < count; ++f) {
        const auto hintAt = rva + static_cast<std::uint32_t>(data.size());
        Put(data, lookupAt + 4 * f, hintAt, 4);
        Put(data, addressAt + 4 * f, hintAt, 4);
        data += std::string(2, '\0') + dlls[d].second[f] + '\0';
      }
      const auto nameAt = static_cast<std::uint32_t>(data.size());
      data += dlls[d].first + '\0';
      Put(data, 20 * d, rva + lookupAt, 4);
      Put(data, 20 * d + 12, rva + nameAt, 4);
      Put(data, 20 * d + 16, rva + addressAt, 4);
    }
    return data;
  }

  /// Where the exported functions are said to be: outside the export table, in no section.
  static constexpr std::uint32_t kFunctionRva = 0x00F00000;

  /// The export directory (40 bytes: the ordinal base at 16, the numbers of functions and names
  /// at 20 and 24, the tables of the functions' addresses, the names and the names' functions at
  /// 28, 32, 36), then those tables (one function per name), then the names and the forwarders.
  static std::string ExportData(const std::vector<std::string>& names, std::uint32_t rva,
                                const std::vector<std::string>& forwarders = {}) {
    constexpr std::uint32_t kDirectorySize = 40;
    const auto count = static_cast<std::uint32_t>(names.size());
    const std::uint32_t functionsAt = kDirectorySize;
    const std::uint32_t namesAt = functionsAt + 4 * count;
    const std::uint32_t ordinalsAt = namesAt + 4 * count;
    std::string data(ordinalsAt + 2 * count, '\0');
    Put(data, 16, 1, 4);
    Put(data, 20, count, 4);
    Put(data, 24, count, 4);
    Put(data, 28, rva + functionsAt, 4);
    Put(data, 32, rva + namesAt, 4);
    Put(data, 36, rva + ordinalsAt, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
      Put(data, namesAt + 4 * i, rva + static_cast<std::uint32_t>(data.size()), 4);
      Put(data, ordinalsAt + 2 * i, i, 2);
      data.append(names[i]).append(1, '\0');
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      const bool forwarded = i < forwarders.size() && !forwarders[i].empty();
      Put(data, functionsAt + 4 * i, forwarded ? rva + static_cast<std::uint32_t>(data.size()) : kFunctionRva, 4);
      if (forwarded) {
        data.append(forwarders[i]).append(1, '\0');
      }
    }
    return data;
  }

 private:
  std::vector<std::pair<std::string, std::string>> sections_;
  std::uint32_t importRva_ = 0;
  std::uint32_t exportRva_ = 0;
  std::uint32_t exportSize_ = 0;
  bool wide_ = false;
};
