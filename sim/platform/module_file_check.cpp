#include "sim/platform/module_file_check.h"

#include <optional>

#include "sim/platform/file_contents.h"
#include "sim/platform/image_fields.h"

namespace {

std::string Span(std::uint64_t offset, std::uint64_t length) {
  return "bytes " + std::to_string(offset) + " to " + std::to_string(offset + length);
}

std::string ElfProblem(std::string_view image) {
  constexpr std::size_t kIdentSize = 16;
  if (image.size() < kIdentSize) {
    return "cut short within the ELF identification";
  }
  const unsigned char elfClass = static_cast<unsigned char>(image[4]);
  const unsigned char byteOrder = static_cast<unsigned char>(image[5]);
  if ((elfClass != 1 && elfClass != 2) || (byteOrder != 1 && byteOrder != 2)) {
    return "an ELF header of unknown class or byte order";
  }
  const bool wide = elfClass == 2;
  const ImageFields fields(image, byteOrder == 2);
  const unsigned address = wide ? 8 : 4;  // width of an address or offset field
  const std::uint64_t headerSize = wide ? 64 : 52;
  if (!fields.Within(0, headerSize)) {
    return "cut short within the ELF header (" + std::to_string(headerSize) + " bytes)";
  }
  // Offsets of the fields in the file header, the program headers and the section headers.
  const std::uint64_t phoff = *fields.Read(wide ? 32 : 28, address);
  const std::uint64_t shoff = *fields.Read(wide ? 40 : 32, address);
  const std::uint64_t phentsize = *fields.Read(wide ? 54 : 42, 2);
  const std::uint64_t phnum = *fields.Read(wide ? 56 : 44, 2);
  const std::uint64_t shentsize = *fields.Read(wide ? 58 : 46, 2);
  const std::uint64_t shnum = *fields.Read(wide ? 60 : 48, 2);

  const std::uint64_t phentMinimum = wide ? 56 : 32;
  if (phnum > 0 && phentsize < phentMinimum) {
    return "ELF program headers of " + std::to_string(phentsize) + " bytes, too small";
  }
  if (!fields.TableWithin(phoff, phnum, phentsize)) {
    return "the program header table (" + std::to_string(phnum) + " entries at byte " + std::to_string(phoff) +
           ") runs past the end";
  }
  for (std::uint64_t i = 0; i < phnum; ++i) {
    const std::uint64_t entry = phoff + i * phentsize;
    const std::uint64_t offset = *fields.Read(entry + (wide ? 8 : 4), address);
    const std::uint64_t filesz = *fields.Read(entry + (wide ? 32 : 16), address);
    if (!fields.Within(offset, filesz)) {
      return "segment " + std::to_string(i) + " (" + Span(offset, filesz) + ") runs past the end";
    }
  }

  const std::uint64_t shentMinimum = wide ? 64 : 40;
  if (shnum > 0 && shentsize < shentMinimum) {
    return "ELF section headers of " + std::to_string(shentsize) + " bytes, too small";
  }
  if (!fields.TableWithin(shoff, shnum, shentsize)) {
    return "the section table (" + std::to_string(shnum) + " entries at byte " + std::to_string(shoff) +
           ") runs past the end";
  }
  constexpr std::uint64_t kNoBits = 8;  // SHT_NOBITS: a section that occupies no file bytes
  for (std::uint64_t i = 0; i < shnum; ++i) {
    const std::uint64_t entry = shoff + i * shentsize;
    const std::uint64_t type = *fields.Read(entry + 4, 4);
    const std::uint64_t offset = *fields.Read(entry + (wide ? 24 : 16), address);
    const std::uint64_t size = *fields.Read(entry + (wide ? 32 : 20), address);
    if (type != kNoBits && !fields.Within(offset, size)) {
      return "section " + std::to_string(i) + " (" + Span(offset, size) + ") runs past the end";
    }
  }
  return "";
}

std::string PeProblem(std::string_view image) {
  const ImageFields fields(image, false);
  const std::optional<std::uint64_t> lfanew = fields.Read(0x3C, 4);
  if (!lfanew) {
    return "cut short within the DOS header";
  }
  constexpr std::uint64_t kCoffSize = 20;
  if (!fields.Within(*lfanew, 4 + kCoffSize)) {
    return "cut short before the end of the PE header at byte " + std::to_string(*lfanew);
  }
  if (image.substr(*lfanew, 4) != std::string_view("PE\0\0", 4)) {
    return "no PE signature at byte " + std::to_string(*lfanew);
  }
  const std::uint64_t coff = *lfanew + 4;
  const std::uint64_t sections = *fields.Read(coff + 2, 2);
  const std::uint64_t symbolTable = *fields.Read(coff + 8, 4);
  const std::uint64_t symbols = *fields.Read(coff + 12, 4);
  const std::uint64_t optionalSize = *fields.Read(coff + 16, 2);
  const std::uint64_t optional = coff + kCoffSize;
  if (!fields.Within(optional, optionalSize)) {
    return "the optional header (" + Span(optional, optionalSize) + ") runs past the end";
  }
  constexpr std::uint64_t kSizeOfHeadersAt = 60;  // the same in PE32 and PE32+
  if (optionalSize >= kSizeOfHeadersAt + 4) {
    const std::uint64_t headers = *fields.Read(optional + kSizeOfHeadersAt, 4);
    if (!fields.Within(0, headers)) {
      return "the headers (" + std::to_string(headers) + " bytes) run past the end";
    }
  }
  constexpr std::uint64_t kSectionEntry = 40;
  const std::uint64_t table = optional + optionalSize;
  if (!fields.TableWithin(table, sections, kSectionEntry)) {
    return "the section table (" + std::to_string(sections) + " entries at byte " + std::to_string(table) +
           ") runs past the end";
  }
  for (std::uint64_t i = 0; i < sections; ++i) {
    const std::uint64_t entry = table + i * kSectionEntry;
    const std::uint64_t rawSize = *fields.Read(entry + 16, 4);
    const std::uint64_t rawAt = *fields.Read(entry + 20, 4);
    if (rawSize > 0 && !fields.Within(rawAt, rawSize)) {
      const std::string_view name = image.substr(entry, 8);
      return "section " + std::string(name.substr(0, name.find('\0'))) + " (" + Span(rawAt, rawSize) +
             ") runs past the end";
    }
  }
  constexpr std::uint64_t kSymbolEntry = 18;
  if (symbolTable == 0) {
    return "";
  }
  if (!fields.TableWithin(symbolTable, symbols, kSymbolEntry)) {
    return "the symbol table (" + std::to_string(symbols) + " entries at byte " + std::to_string(symbolTable) +
           ") runs past the end";
  }
  // The string table follows the symbols, its first four bytes its length, themselves included.
  const std::uint64_t strings = symbolTable + symbols * kSymbolEntry;
  const std::optional<std::uint64_t> stringsSize = fields.Read(strings, 4);
  if (!stringsSize || !fields.Within(strings, *stringsSize)) {
    return "the symbol names (from byte " + std::to_string(strings) + ") run past the end";
  }
  return "";
}

}  // namespace

std::string ModuleImageProblem(std::string_view image) {
  if (image.substr(0, 4) ==
      "\x7f"
      "ELF") {
    return ElfProblem(image);
  }
  if (image.substr(0, 2) == "MZ") {
    return PeProblem(image);
  }
  return image.size() < 4 ? "too short to be a module file" : "not a module file: neither an ELF nor a PE image";
}

std::string ModuleFileProblem(const std::filesystem::path& file, std::string& image) {
  const std::string unread = ReadFileContents(file, image);
  if (!unread.empty()) {
    return file.generic_string() + ": cannot read the module file: " + unread;
  }
  const std::string problem = ModuleImageProblem(image);
  return problem.empty() ? ""
                         : file.generic_string() + ": " + problem + " (" + std::to_string(image.size()) +
                               " bytes): not a whole module file";
}
