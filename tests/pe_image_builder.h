// Builds PE images in memory, as a linker lays them out, with the parts a host reads before it
// loads a file: the headers, sections of given bytes, and an export table of given names. For
// tests of the readers of such files, which must take their bytes as they come.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PeImageBuilder {
 public:
  static constexpr std::uint32_t kFirstRva = 0x1000;
  static constexpr std::uint32_t kFirstAt = 0x400;
  static constexpr std::uint32_t kSectionAlignment = 0x1000;
  static constexpr std::uint32_t kFileAlignment = 0x200;

  /// Adds a section of these bytes.
  PeImageBuilder& Section(const std::string& name, const std::string& bytes) {
    sections_.push_back({name, bytes});
    return *this;
  }

  /// Adds an ".edata" section exporting these names, in the order given (a linker sorts them).
  PeImageBuilder& Exports(const std::vector<std::string>& names) {
    exportNames_ = names;
    exports_ = true;
    return *this;
  }

  /// A PE32+ (64-bit) image instead of a PE32 one.
  PeImageBuilder& Wide() {
    wide_ = true;
    return *this;
  }

  std::string Build() const {
    std::vector<std::pair<std::string, std::string>> sections = sections_;
    // Each section starts on a page of its own.
    std::vector<std::uint32_t> rvas;
    std::uint32_t rva = kFirstRva;
    for (const auto& section : sections) {
      rvas.push_back(rva);
      rva += Aligned(static_cast<std::uint32_t>(section.second.size()), kSectionAlignment);
    }
    std::uint32_t exportRva = 0;
    std::uint32_t exportSize = 0;
    if (exports_) {
      exportRva = rva;
      rvas.push_back(rva);
      const std::string table = ExportTable(exportRva);
      exportSize = static_cast<std::uint32_t>(table.size());
      sections.emplace_back(".edata", table);
    }
    std::string image(kFirstAt, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    constexpr std::uint32_t kPeAt = 0x80;
    Put(image, 0x3C, kPeAt, 4);
    image.replace(kPeAt, 4, std::string("PE\0\0", 4));
    const std::uint32_t coff = kPeAt + 4;
    Put(image, coff, wide_ ? 0x8664 : 0x14C, 2);
    Put(image, coff + 2, static_cast<std::uint32_t>(sections.size()), 2);
    const std::uint32_t optionalSize = wide_ ? 240 : 224;
    Put(image, coff + 16, optionalSize, 2);
    const std::uint32_t optional = coff + 20;
    Put(image, optional, wide_ ? 0x20B : 0x10B, 2);
    const std::uint32_t directories = optional + (wide_ ? 112 : 96);
    Put(image, directories - 4, 16, 4);  // the number of data directories
    Put(image, directories, exportRva, 4);
    Put(image, directories + 4, exportSize, 4);
    std::uint32_t at = kFirstAt;
    for (std::size_t i = 0; i < sections.size(); ++i) {
      const std::uint32_t entry = optional + optionalSize + 40 * static_cast<std::uint32_t>(i);
      const std::string& name = sections[i].first;
      const std::string& bytes = sections[i].second;
      image.replace(entry, name.size() < 8 ? name.size() : 8, name.substr(0, 8));
      Put(image, entry + 8, static_cast<std::uint32_t>(bytes.size()), 4);
      Put(image, entry + 12, rvas[i], 4);
      const std::uint32_t rawSize = Aligned(static_cast<std::uint32_t>(bytes.size()), kFileAlignment);
      Put(image, entry + 16, rawSize, 4);
      Put(image, entry + 20, at, 4);
      image += bytes + std::string(rawSize - bytes.size(), '\0');
      at += rawSize;
    }
    return image;
  }

  static void Put(std::string& bytes, std::size_t at, std::uint32_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) {
      bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
  }

 private:
  static std::uint32_t Aligned(std::uint32_t size, std::uint32_t alignment) {
    return (size + alignment - 1) / alignment * alignment;
  }

  // The export directory, then the table of name addresses, then the names themselves.
  std::string ExportTable(std::uint32_t rva) const {
    constexpr std::uint32_t kDirectorySize = 40;
    std::string table(kDirectorySize + 4 * exportNames_.size(), '\0');
    Put(table, 24, static_cast<std::uint32_t>(exportNames_.size()), 4);
    Put(table, 32, rva + kDirectorySize, 4);
    for (std::size_t i = 0; i < exportNames_.size(); ++i) {
      Put(table, kDirectorySize + 4 * i, rva + static_cast<std::uint32_t>(table.size()), 4);
      table += exportNames_[i] + '\0';
    }
    return table;
  }

  std::vector<std::pair<std::string, std::string>> sections_;
  std::vector<std::string> exportNames_;
  bool exports_ = false;
  bool wide_ = false;
};
