#include "sim/platform/module_file_check.h"

#include <cstdio>
#include <iterator>
#include <optional>
#include <utility>

#include "sim/base/number_format.h"
#include "sim/platform/file_contents.h"
#include "sim/platform/image_fields.h"
#include "sim/platform/module_binding.h"
#include "sim/platform/utf8_names.h"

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
    return "cut short within the ELF header (" + CountOf(headerSize, "byte", "bytes") + ")";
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
    return "ELF program headers of " + CountOf(phentsize, "byte", "bytes") + ", too small";
  }
  if (!fields.TableWithin(phoff, phnum, phentsize)) {
    return "the program header table (" + CountOf(phnum, "entry", "entries") + " at byte " + std::to_string(phoff) +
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
    return "ELF section headers of " + CountOf(shentsize, "byte", "bytes") + ", too small";
  }
  if (!fields.TableWithin(shoff, shnum, shentsize)) {
    return "the section table (" + CountOf(shnum, "entry", "entries") + " at byte " + std::to_string(shoff) +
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
      return "the headers (" + CountOf(headers, "byte", "bytes") + ") run past the end";
    }
  }
  constexpr std::uint64_t kSectionEntry = 40;
  const std::uint64_t table = optional + optionalSize;
  if (!fields.TableWithin(table, sections, kSectionEntry)) {
    return "the section table (" + CountOf(sections, "entry", "entries") + " at byte " + std::to_string(table) +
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
    return "the symbol table (" + CountOf(symbols, "entry", "entries") + " at byte " + std::to_string(symbolTable) +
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

std::string Hex(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

std::uint64_t AlignedUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// The data directories, by their index, for messages.
std::string DirectoryName(std::uint64_t index) {
  constexpr const char* kNames[] = {"export",         "import",         "resource",    "exception",
                                    "certificate",    "relocation",     "debug",       "architecture",
                                    "global",         "thread storage", "load config", "bound import",
                                    "import address", "delay import",   "runtime",     "reserved"};
  return index < std::size(kNames) ? std::string(kNames[index]) + " directory"
                                   : "data directory " + std::to_string(index);
}

constexpr const char kLoaderRefuses[] = ", which Windows' loader refuses";

// What the loader takes from the optional header to map the sections.
struct ImageLayout {
  std::uint64_t sectionAlignment;
  std::uint64_t firstAddress;  ///< the end of the headers, at the section alignment
  std::uint64_t imageSize;
  std::uint64_t entryPoint;
};

// A section's entry in the section table.
struct SectionEntry {
  std::string name;  ///< "section .text"
  std::uint64_t virtualSize;
  std::uint64_t address;
  std::uint64_t rawSize;
  std::uint64_t rawAt;
  std::uint64_t characteristics;
};

// The loader maps a section of no virtual size by its size in the file.
std::uint64_t MappedSize(const SectionEntry& section, const ImageLayout& layout) {
  return AlignedUp(section.virtualSize != 0 ? section.virtualSize : section.rawSize, layout.sectionAlignment);
}

// Why the loader refuses section, which follows the one named previous that ends at previousEnd;
// empty if it maps it.
std::string SectionFault(const SectionEntry& section, const ImageLayout& layout, const std::string& previous,
                         std::uint64_t previousEnd) {
  const std::uint64_t mapped = MappedSize(section, layout);
  const std::string at = section.name + " at address " + Hex(section.address);
  if (section.address % layout.sectionAlignment != 0) {
    return at + ", not a multiple of the section alignment (" + Hex(layout.sectionAlignment) + ")" + kLoaderRefuses;
  }
  if (section.address < layout.firstAddress) {
    return at + ", within the headers (which end at " + Hex(layout.firstAddress) + ")" + kLoaderRefuses;
  }
  if (section.address < previousEnd) {
    return at + ", before the end of " + previous + " (" + Hex(previousEnd) +
           "): sections out of order or overlapping" + kLoaderRefuses;
  }
  if (section.address + mapped > layout.imageSize) {
    return at + " (" + CountOf(mapped, "byte", "bytes") + "), beyond the image's size (" + Hex(layout.imageSize) + ")" +
           kLoaderRefuses;
  }
  // Code the loader would map as zeros, or from the headers: it runs nothing of the module.
  constexpr std::uint64_t kCode = 0x20;
  constexpr std::uint64_t kExecutable = 0x20000000;
  const bool holdsEntryPoint =
      layout.entryPoint != 0 && layout.entryPoint >= section.address && layout.entryPoint - section.address < mapped;
  if ((holdsEntryPoint || (section.characteristics & (kCode | kExecutable)) != 0) &&
      (section.rawSize == 0 || section.rawAt == 0)) {
    return section.name + ", which holds code, with " +
           (section.rawSize == 0 ? std::string("no bytes in the file (a raw size of 0)")
                                 : "its bytes at the start of the file (a raw pointer of 0)") +
           kLoaderRefuses;
  }
  return "";
}

// Why the loader refuses data directory index of size bytes at address; empty if it takes it.
std::string DirectoryFault(std::uint64_t index, std::uint64_t address, std::uint64_t size, const ImageLayout& layout) {
  if (address != 0 && address + size <= layout.imageSize) {
    return "";
  }
  return "the " + DirectoryName(index) + " at address " + Hex(address) + " (" + CountOf(size, "byte", "bytes") + "), " +
         (address == 0 ? "in the headers" : "beyond the image's size (" + Hex(layout.imageSize) + ")") + kLoaderRefuses;
}

std::string PeLayout(std::string_view image) {
  const ImageFields fields(image, false);
  const std::uint64_t coff = *fields.Read(0x3C, 4) + 4;
  const std::uint64_t sections = *fields.Read(coff + 2, 2);
  const std::uint64_t optionalSize = *fields.Read(coff + 16, 2);
  const std::uint64_t optional = coff + 20;
  const std::optional<std::uint64_t> magic = fields.Read(optional, 2);
  // The fields up to SizeOfHeaders lie at the same offsets in PE32 and PE32+.
  constexpr std::uint64_t kThroughSizeOfHeaders = 64;
  if (!magic || (*magic != 0x10B && *magic != 0x20B) || optionalSize < kThroughSizeOfHeaders) {
    return "";  // no optional header the loader would map: it refuses such a file itself
  }
  ImageLayout layout{};
  layout.entryPoint = *fields.Read(optional + 16, 4);
  layout.sectionAlignment = *fields.Read(optional + 32, 4);
  layout.imageSize = *fields.Read(optional + 56, 4);
  if (layout.sectionAlignment == 0 || (layout.sectionAlignment & (layout.sectionAlignment - 1)) != 0) {
    return "a section alignment of " + Hex(layout.sectionAlignment) + ", not a power of two" + kLoaderRefuses;
  }
  const std::uint64_t fileAlignment = *fields.Read(optional + 36, 4);
  if (fileAlignment == 0 || (fileAlignment & (fileAlignment - 1)) != 0 || fileAlignment > layout.sectionAlignment) {
    return "a file alignment of " + Hex(fileAlignment) + " against a section alignment of " +
           Hex(layout.sectionAlignment) + " (it must be a power of two no larger)" + kLoaderRefuses;
  }
  const std::uint64_t machine = *fields.Read(coff, 2);
  constexpr std::uint64_t kSixtyFourBitMachines[] = {0x8664, 0xAA64, 0x200};
  for (const std::uint64_t sixtyFour : kSixtyFourBitMachines) {
    if (*magic == 0x10B && machine == sixtyFour) {
      return "a 32-bit header (PE32) for a 64-bit machine (" + Hex(machine) + ")" + kLoaderRefuses;
    }
  }
  layout.firstAddress = AlignedUp(*fields.Read(optional + 60, 4), layout.sectionAlignment);
  const std::uint64_t table = optional + optionalSize;
  std::uint64_t previousEnd = layout.firstAddress;
  std::string previous;
  std::string entrySection;  // the section the entry point lies in, if any
  bool entryInCode = false;
  for (std::uint64_t i = 0; i < sections; ++i) {
    const std::uint64_t entry = table + i * 40;
    const std::string_view raw = image.substr(entry, 8);
    SectionEntry section{"section ",
                         *fields.Read(entry + 8, 4),
                         *fields.Read(entry + 12, 4),
                         *fields.Read(entry + 16, 4),
                         *fields.Read(entry + 20, 4),
                         *fields.Read(entry + 36, 4)};
    section.name.append(raw.substr(0, raw.find('\0')));
    std::string fault = SectionFault(section, layout, previous, previousEnd);
    if (!fault.empty()) {
      return fault;
    }
    previousEnd = section.address + MappedSize(section, layout);
    if (layout.entryPoint >= section.address && layout.entryPoint < previousEnd) {
      entrySection = section.name;
      constexpr std::uint64_t kCode = 0x20, kExecute = 0x20000000;
      entryInCode = (section.characteristics & (kCode | kExecute)) != 0;
    }
    previous = std::move(section.name);
  }
  if (layout.entryPoint != 0 && entrySection.empty()) {
    return "its entry point (" + Hex(layout.entryPoint) + ") lies in no section" + kLoaderRefuses;
  }
  if (layout.entryPoint != 0 && !entryInCode) {
    return "its entry point (" + Hex(layout.entryPoint) + ") lies in " + entrySection + ", which holds no code" +
           kLoaderRefuses;
  }
  const std::uint64_t directories = optional + (*magic == 0x20B ? 112 : 96);
  const std::uint64_t directoryCount = fields.Read(directories - 4, 4).value_or(0);
  constexpr std::uint64_t kCertificate = 4;  // a file offset, not an address in the image
  for (std::uint64_t i = 0; i < directoryCount && i < 16 && directories + 8 * i + 8 <= table; ++i) {
    const std::uint64_t size = *fields.Read(directories + 8 * i + 4, 4);
    std::string fault = i == kCertificate || size == 0
                            ? std::string()
                            : DirectoryFault(i, *fields.Read(directories + 8 * i, 4), size, layout);
    if (!fault.empty()) {
      return fault;
    }
  }
  return "";
}

// The machines a module file may be built for, as ELF and PE number them, with the names a
// user knows them by.
struct Machine {
  std::uint64_t number;
  const char* name;
};
template <std::size_t Count>
std::string MachineName(const Machine (&machines)[Count], std::uint64_t number) {
  for (const Machine& machine : machines) {
    if (machine.number == number) {
      return machine.name;
    }
  }
  return "machine type " + std::to_string(number);
}

// The machine this host runs on, as the module files it loads name it; 0 where the build knows it
// not, which checks nothing.
#if defined(_WIN32)
#if defined(__i386__) || defined(_M_IX86)
constexpr std::uint64_t kPeHost = 0x14C;
#elif defined(__x86_64__) || defined(_M_X64)
constexpr std::uint64_t kPeHost = 0x8664;
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr std::uint64_t kPeHost = 0xAA64;
#else
constexpr std::uint64_t kPeHost = 0;
#endif
constexpr Machine kPeMachines[] = {{0x14C, "32-bit x86"},
                                   {0x1C0, "32-bit ARM"},
                                   {0x1C4, "32-bit ARM (Thumb-2)"},
                                   {0x8664, "x86-64"},
                                   {0xAA64, "ARM64"}};

std::string ForeignPeMachine(std::string_view image) {
  const ImageFields fields(image, false);
  const std::uint64_t machine = *fields.Read(*fields.Read(0x3C, 4) + 4, 2);
  if (kPeHost == 0 || machine == kPeHost) {
    return "";
  }
  char number[16];
  std::snprintf(number, sizeof number, "0x%04llX", static_cast<unsigned long long>(machine));
  return "a module for " + MachineName(kPeMachines, machine) + " (PE machine " + number +
         "), which this host, built for " + MachineName(kPeMachines, kPeHost) + ", cannot load";
}

#else
struct ElfHost {
  std::uint64_t machine;
  unsigned addressBits;
};
#if defined(__x86_64__)
constexpr ElfHost kElfHost{62, 64};
#elif defined(__i386__)
constexpr ElfHost kElfHost{3, 32};
#elif defined(__aarch64__)
constexpr ElfHost kElfHost{183, 64};
#else
constexpr ElfHost kElfHost{0, 0};
#endif
constexpr Machine kElfMachines[] = {{2, "SPARC"},           {3, "32-bit x86"}, {8, "MIPS"},        {20, "PowerPC"},
                                    {21, "64-bit PowerPC"}, {22, "IBM S/390"}, {40, "32-bit ARM"}, {43, "64-bit SPARC"},
                                    {62, "x86-64"},         {183, "AArch64"},  {243, "RISC-V"},    {258, "LoongArch"}};

std::string ForeignElfMachine(std::string_view image) {
  const bool bigEndian = static_cast<unsigned char>(image[5]) == 2;
  const unsigned addressBits = static_cast<unsigned char>(image[4]) == 2 ? 64 : 32;
  const std::uint64_t machine = *ImageFields(image, bigEndian).Read(18, 2);
  constexpr bool kHostBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
  if (kElfHost.machine == 0 ||
      (machine == kElfHost.machine && addressBits == kElfHost.addressBits && bigEndian == kHostBigEndian)) {
    return "";
  }
  std::string name = MachineName(kElfMachines, machine);
  if (machine == kElfHost.machine) {
    name = std::to_string(addressBits) + "-bit " + (bigEndian ? "big-endian " : "little-endian ") + name;
  }
  return "a module for " + name + " (ELF machine " + std::to_string(machine) + "), which this host, built for " +
         MachineName(kElfMachines, kElfHost.machine) + ", cannot load";
}
#endif

}  // namespace

std::string ForeignMachineProblem(std::string_view image) {
#if defined(_WIN32)
  return image.substr(0, 2) == "MZ" ? ForeignPeMachine(image) : "";
#else
  return image.substr(0, 4) ==
                 "\x7f"
                 "ELF"
             ? ForeignElfMachine(image)
             : "";
#endif
}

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

std::string PeLayoutProblem(std::string_view image) {
  return image.substr(0, 2) == "MZ" && PeProblem(image).empty() ? PeLayout(image) : "";
}

std::string PeMachineProblem(std::string_view image) {
  if (image.substr(0, 2) != "MZ" || !PeProblem(image).empty()) {
    return "";
  }
  const ImageFields fields(image, false);
  const std::uint64_t coff = *fields.Read(0x3C, 4) + 4;
  const std::uint64_t machine = *fields.Read(coff, 2);
  // A 64-bit header (PE32+) is named as such where the image is read; this is the 32-bit one's.
  constexpr std::uint64_t kX86 = 0x14C, kPe32 = 0x10B;
  return machine == kX86 || fields.Read(coff + 20, 2) != kPe32
             ? ""
             : "a PE image for machine type " + Hex(machine) + ", not 32-bit x86, which the simulator is";
}

std::string PeModuleProblem(std::string_view image) {
  if (image.substr(0, 2) != "MZ" || !PeProblem(image).empty()) {
    return "";
  }
  const ImageFields fields(image, false);
  const std::uint64_t coff = *fields.Read(0x3C, 4) + 4;
  constexpr std::uint64_t kDll = 0x2000;
  return (*fields.Read(coff + 18, 2) & kDll) != 0
             ? ""
             : "its header does not mark it a DLL (IMAGE_FILE_DLL), so Windows' loader does not load it as a module";
}

std::string ModuleFileProblem(const std::filesystem::path& file, std::string& image) {
  Result<std::string> read = ReadFileContents(file, kModuleFileLimit);
  if (!read) {
    return Utf8Name(file) + ": cannot read the module file: " + read.error();
  }
  image = std::move(*read);
  return ModuleBytesProblem(file, image);
}

std::string ModuleBytesProblem(const std::filesystem::path& file, std::string_view image) {
  const std::string problem = ModuleImageProblem(image);
  if (!problem.empty()) {
    return Utf8Name(file) + ": " + problem + " (" + CountOf(image.size(), "byte", "bytes") +
           "): not a whole module file";
  }
  // A module for another machine is named as such first: the loader would refuse it with no word
  // of the machine (glibc's says "No such file").
  std::string fault = ForeignMachineProblem(image);
  if (fault.empty()) {
    fault = PeLayoutProblem(image);
  }
  if (fault.empty()) {
    fault = PeModuleProblem(image);
  }
  return fault.empty() ? "" : Utf8Name(file) + ": " + fault;
}
