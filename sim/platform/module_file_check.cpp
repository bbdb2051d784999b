/*
 * Looks in a module file's bytes for reasons why the system's loader would refuse it, and puts the
 * first one found into words before any loading is tried. ReadModuleFile reads the bytes and hands
 * them to CheckModuleBytes, which checks that everything the headers claim lies in the file, then
 * the machine, the PE layout and the DLL mark. That order matters: the ELF machine check indexes
 * header bytes without testing the length, and the checks built on WholePe answer Ok for an image
 * that is not whole. The checks share no state, and the file's name is added to a message only by
 * the two outermost functions.
 */
#include "sim/platform/module_file_check.h"

#include <cstdio>
#include <iterator>
#include <optional>
#include <utility>

#include "binding/pe_headers.h"
#include "sim/base/number_format.h"
#include "sim/platform/file_contents.h"
#include "sim/platform/image_fields.h"
#include "sim/platform/module_binding.h"
#include "sim/platform/utf8_names.h"

namespace {

std::string Span(std::uint64_t offset, std::uint64_t length) {
  return "bytes " + std::to_string(offset) + " to " + std::to_string(offset + length);
}

// Expects the caller to have matched the four magic bytes; they are not looked at again here.
// Works from the outside in: identification, file header, then each table as a whole before its
// entries, so that every dereferenced Read lies in a range already found to be in the file.
Status CheckElf(std::string_view image) {
  constexpr std::size_t kIdentSize = 16;
  // Must come before image[4] and image[5], which are indexed without a check.
  if (image.size() < kIdentSize) {
    return Fail("cut short within the ELF identification");
  }
  const unsigned char elfClass = static_cast<unsigned char>(image[4]);
  const unsigned char byteOrder = static_cast<unsigned char>(image[5]);
  if ((elfClass != 1 && elfClass != 2) || (byteOrder != 1 && byteOrder != 2)) {
    return Fail("an ELF header of unknown class or byte order");
  }
  // Class 2 is the 64-bit form. Its wider address fields push the later ones along, hence the
  // pairs of offsets below: the program header table's offset is at byte 32 of a 64-bit header and
  // at byte 28 of a 32-bit one.
  const bool wide = elfClass == 2;
  const ImageFields fields(image, byteOrder == 2);
  const unsigned address = wide ? 8 : 4;  // width of an address or offset field
  const std::uint64_t headerSize = wide ? 64 : 52;
  if (!fields.Within(0, headerSize)) {
    return Fail("cut short within the ELF header (" + CountOf(headerSize, "byte", "bytes") + ")");
  }
  // Offsets of the fields in the file header, the program headers and the section headers.
  const std::uint64_t phoff = *fields.Read(wide ? 32 : 28, address);
  const std::uint64_t shoff = *fields.Read(wide ? 40 : 32, address);
  const std::uint64_t phentsize = *fields.Read(wide ? 54 : 42, 2);
  const std::uint64_t phnum = *fields.Read(wide ? 56 : 44, 2);
  const std::uint64_t shentsize = *fields.Read(wide ? 58 : 46, 2);
  const std::uint64_t shnum = *fields.Read(wide ? 60 : 48, 2);

  // An entry size below the format's own would let the reads in the loop leave the table that
  // TableWithin approved. With a size of 0, for example, any number of entries takes no bytes at
  // all, yet each would still be read.
  const std::uint64_t phentMinimum = wide ? 56 : 32;
  if (phnum > 0 && phentsize < phentMinimum) {
    return Fail("ELF program headers of " + CountOf(phentsize, "byte", "bytes") + ", too small");
  }
  if (!fields.TableWithin(phoff, phnum, phentsize)) {
    return Fail("the program header table (" + CountOf(phnum, "entry", "entries") + " at byte " +
                std::to_string(phoff) + ") runs past the end");
  }
  for (std::uint64_t i = 0; i < phnum; ++i) {
    const std::uint64_t entry = phoff + i * phentsize;
    const std::uint64_t offset = *fields.Read(entry + (wide ? 8 : 4), address);
    const std::uint64_t filesz = *fields.Read(entry + (wide ? 32 : 16), address);
    // Only the size in the file counts. A segment may take more memory than that, the rest being
    // zeros the loader supplies, so its memory size is not compared with anything.
    if (!fields.Within(offset, filesz)) {
      return Fail("segment " + std::to_string(i) + " (" + Span(offset, filesz) + ") runs past the end");
    }
  }

  const std::uint64_t shentMinimum = wide ? 64 : 40;
  if (shnum > 0 && shentsize < shentMinimum) {
    return Fail("ELF section headers of " + CountOf(shentsize, "byte", "bytes") + ", too small");
  }
  if (!fields.TableWithin(shoff, shnum, shentsize)) {
    return Fail("the section table (" + CountOf(shnum, "entry", "entries") + " at byte " + std::to_string(shoff) +
                ") runs past the end");
  }
  constexpr std::uint64_t kNoBits = 8;  // SHT_NOBITS: a section that occupies no file bytes
  for (std::uint64_t i = 0; i < shnum; ++i) {
    const std::uint64_t entry = shoff + i * shentsize;
    const std::uint64_t type = *fields.Read(entry + 4, 4);
    const std::uint64_t offset = *fields.Read(entry + (wide ? 24 : 16), address);
    const std::uint64_t size = *fields.Read(entry + (wide ? 32 : 20), address);
    // The type is tested first because a section without file bytes, such as .bss, still states a
    // size, which may well reach past the end of a good file.
    if (type != kNoBits && !fields.Within(offset, size)) {
      return Fail("section " + std::to_string(i) + " (" + Span(offset, size) + ") runs past the end");
    }
  }
  return Ok();
}

// Whether every byte the headers, the section table, the sections' data and the symbol table
// (with its names) claim is in the file.
Status CheckPeWhole(const binding::PeHeaders& pe) {
  const binding::ImageBytes& bytes = pe.Bytes();
  switch (pe.Fault()) {
    case binding::PeFault::NoDosHeader:
      return Fail("cut short within the DOS header");
    case binding::PeFault::FileHeaderCut:
      return Fail("cut short before the end of the PE header at byte " + std::to_string(pe.PeAt()));
    case binding::PeFault::NoSignature:
      return Fail("no PE signature at byte " + std::to_string(pe.PeAt()));
    case binding::PeFault::OptionalHeaderCut:
      return Fail("the optional header (" + Span(pe.OptionalAt(), pe.OptionalSize()) + ") runs past the end");
    // A cut section table is not reported yet: the headers' stated size is compared first, and its
    // message wins where both are wrong. The fault is taken up again right after, before any
    // section is read.
    case binding::PeFault::SectionTableCut:
    case binding::PeFault::None:
      break;
  }
  // HeadersSize is used only where the optional header is long enough to hold the layout fields.
  if (pe.HoldsLayout() && !bytes.Within(0, pe.HeadersSize())) {
    return Fail("the headers (" + CountOf(pe.HeadersSize(), "byte", "bytes") + ") run past the end");
  }
  if (pe.Fault() == binding::PeFault::SectionTableCut) {
    return Fail("the section table (" + CountOf(pe.SectionCount(), "entry", "entries") + " at byte " +
                std::to_string(pe.SectionTableAt()) + ") runs past the end");
  }
  for (std::size_t i = 0; i < pe.SectionCount(); ++i) {
    const binding::PeSection section = pe.Section(i);
    // A section of uninitialised data has a raw size of 0, and its raw pointer then says nothing,
    // so it is passed over.
    if (section.rawSize > 0 && !bytes.Within(section.rawAt, section.rawSize)) {
      return Fail("section " + std::string(section.name.data, section.name.size) + " (" +
                  Span(section.rawAt, section.rawSize) + ") runs past the end");
    }
  }
  // A COFF symbol record is 18 bytes and the records are packed without padding. A symbol table
  // offset of 0 means the image has none, and then there is no string table to look for either.
  constexpr std::uint32_t kSymbolEntry = 18;
  const std::uint32_t symbolTable = pe.SymbolTable();
  if (symbolTable == 0) {
    return Ok();
  }
  if (!bytes.TableWithin(symbolTable, pe.SymbolCount(), kSymbolEntry)) {
    return Fail("the symbol table (" + CountOf(pe.SymbolCount(), "entry", "entries") + " at byte " +
                std::to_string(symbolTable) + ") runs past the end");
  }
  // The string table follows the symbols, its first four bytes its length, themselves included.
  const std::uint64_t strings = symbolTable + std::uint64_t{pe.SymbolCount()} * kSymbolEntry;
  // The count is widened before the multiplication above, as 18 times a 32-bit count can exceed 32
  // bits. With a table at byte 1000 and 10 symbols, the length is read at byte 1180, and a length
  // of 50 requires the file to reach byte 1230.
  std::uint32_t stringsSize = 0;
  if (!bytes.Read(strings, 4, stringsSize) || !bytes.Within(strings, stringsSize)) {
    return Fail("the symbol names (from byte " + std::to_string(strings) + ") run past the end");
  }
  return Ok();
}

binding::PeHeaders FileHeaders(std::string_view image) {
  return binding::PeHeaders(binding::ImageBytes(image.data(), image.size()), binding::PeForm::File);
}

// A whole PE image's headers (CheckPeWhole passes), or none for any other file.
std::optional<binding::PeHeaders> WholePe(std::string_view image) {
  if (image.substr(0, 2) != "MZ") {
    return std::nullopt;
  }
  binding::PeHeaders pe = FileHeaders(image);
  // The problem is dropped here: callers take "none" as nothing to check, and leave it to
  // CheckModuleImage to say what is wrong with a broken image.
  return CheckPeWhole(pe) ? std::optional(pe) : std::nullopt;
}

std::string Hex(std::uint64_t value) {
  // Room for the longest result: "0x", 16 digits and the terminator make 19 characters.
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// Rounds up to the next multiple and leaves an exact multiple alone: with an alignment of 0x1000,
// 0x1234 gives 0x2000 and 0x2000 stays. The alignment must not be 0, since it is divided by.
std::uint64_t AlignedUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// The data directories, by their index, for messages.
std::string DirectoryName(std::uint64_t index) {
  constexpr const char* kNames[] = {"export",         "import",         "resource",    "exception",
                                    "certificate",    "relocation",     "debug",       "architecture",
                                    "global",         "thread storage", "load config", "bound import",
                                    "import address", "delay import",   "runtime",     "reserved"};
  // An index past the named ones is still reported, by number: 16 gives "data directory 16".
  return index < std::size(kNames) ? std::string(kNames[index]) + " directory"
                                   : "data directory " + std::to_string(index);
}

constexpr const char kLoaderRefuses[] = ", which Windows' loader refuses";

// What the loader takes from the optional header to map the sections.
struct ImageLayout {
  // Not 0 and a power of two: CheckLayout tests this before it fills the structure, and the
  // rounding and remainders below depend on it.
  std::uint64_t sectionAlignment;
  std::uint64_t firstAddress;  ///< the end of the headers, at the section alignment
  std::uint64_t imageSize;
  // 0 stands for no entry point, which a DLL may lack.
  std::uint64_t entryPoint;
};

// Flags in a section's characteristics: it contains code, or its pages may be executed. Either one
// is enough to count as code below.
constexpr std::uint32_t kCode = 0x20;
constexpr std::uint32_t kExecutable = 0x20000000;

// The loader maps a section of no virtual size by its size in the file.
std::uint64_t MappedSize(const binding::PeSection& section, const ImageLayout& layout) {
  // At an alignment of 0x1000, a virtual size of 0x1800 maps 0x2000 bytes; a virtual size of 0
  // with 0x200 bytes in the file maps 0x1000.
  return AlignedUp(section.virtualSize != 0 ? section.virtualSize : section.rawSize, layout.sectionAlignment);
}

std::string NameOf(const binding::PeSection& section) {
  return "section " + std::string(section.name.data, section.name.size);
}

// Whether the loader maps section, which follows the one named previous that ends at previousEnd.
Status CheckSection(const binding::PeSection& section, const ImageLayout& layout, const std::string& previous,
                    std::uint64_t previousEnd) {
  const std::uint64_t mapped = MappedSize(section, layout);
  const std::string at = NameOf(section) + " at address " + Hex(section.virtualAddress);
  if (section.virtualAddress % layout.sectionAlignment != 0) {
    return Fail(at + ", not a multiple of the section alignment (" + Hex(layout.sectionAlignment) + ")" +
                kLoaderRefuses);
  }
  if (section.virtualAddress < layout.firstAddress) {
    return Fail(at + ", within the headers (which end at " + Hex(layout.firstAddress) + ")" + kLoaderRefuses);
  }
  // A gap after the previous section passes here; only a start before its end fails. For the first
  // section previousEnd is the end of the headers, which the test above has already enforced, so
  // the message never shows an empty previous name.
  if (section.virtualAddress < previousEnd) {
    return Fail(at + ", before the end of " + previous + " (" + Hex(previousEnd) +
                "): sections out of order or overlapping" + kLoaderRefuses);
  }
  // The sum is made in 64 bits, so a section near the top of the 32-bit address range cannot wrap
  // round and appear to fit. Ending exactly at the image's size is allowed.
  if (section.virtualAddress + mapped > layout.imageSize) {
    return Fail(at + " (" + CountOf(mapped, "byte", "bytes") + "), beyond the image's size (" + Hex(layout.imageSize) +
                ")" + kLoaderRefuses);
  }
  // Code the loader would map as zeros, or from the headers: it runs nothing of the module.
  const bool holdsEntryPoint = layout.entryPoint != 0 && layout.entryPoint >= section.virtualAddress &&
                               layout.entryPoint - section.virtualAddress < mapped;
  if ((holdsEntryPoint || (section.characteristics & (kCode | kExecutable)) != 0) &&
      (section.rawSize == 0 || section.rawAt == 0)) {
    return Fail(NameOf(section) + ", which holds code, with " +
                (section.rawSize == 0 ? std::string("no bytes in the file (a raw size of 0)")
                                      : "its bytes at the start of the file (a raw pointer of 0)") +
                kLoaderRefuses);
  }
  return Ok();
}

// Whether the loader takes data directory index of size bytes at address.
Status CheckDirectory(std::uint32_t index, std::uint64_t address, std::uint64_t size, const ImageLayout& layout) {
  if (address != 0 && address + size <= layout.imageSize) {
    return Ok();
  }
  return Fail("the " + DirectoryName(index) + " at address " + Hex(address) + " (" + CountOf(size, "byte", "bytes") +
              "), " + (address == 0 ? "in the headers" : "beyond the image's size (" + Hex(layout.imageSize) + ")") +
              kLoaderRefuses);
}

Status CheckLayout(const binding::PeHeaders& pe) {
  if (!pe.KnownMagic() || !pe.HoldsLayout()) {
    return Ok();  // no optional header the loader would map: it refuses such a file itself
  }
  const std::uint64_t alignment = pe.SectionAlignment();
  // A power of two shares no bit with the number below it: 0x1000 & 0xFFF is 0, while 0x1800 &
  // 0x17FF is 0x1000. Zero would pass that test, so it is excluded by name, and this has to happen
  // before AlignedUp divides by it.
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
    return Fail("a section alignment of " + Hex(alignment) + ", not a power of two" + kLoaderRefuses);
  }
  const ImageLayout layout{alignment, AlignedUp(pe.HeadersSize(), alignment), pe.ImageSize(), pe.EntryPoint()};
  const std::uint64_t fileAlignment = pe.FileAlignment();
  if (fileAlignment == 0 || (fileAlignment & (fileAlignment - 1)) != 0 || fileAlignment > layout.sectionAlignment) {
    return Fail("a file alignment of " + Hex(fileAlignment) + " against a section alignment of " +
                Hex(layout.sectionAlignment) + " (it must be a power of two no larger)" + kLoaderRefuses);
  }
  constexpr std::uint32_t kSixtyFourBitMachines[] = {0x8664, 0xAA64, 0x200};
  for (const std::uint32_t sixtyFour : kSixtyFourBitMachines) {
    // Only the header with the 32-bit magic is held against the machine; a PE32+ header passes
    // this loop whatever its machine.
    if (pe.Magic() == binding::PeHeaders::kPe32 && pe.Machine() == sixtyFour) {
      return Fail("a 32-bit header (PE32) for a 64-bit machine (" + Hex(pe.Machine()) + ")" + kLoaderRefuses);
    }
  }
  // Carries the end of the last mapped section through the loop. As each section must start at or
  // after it, one pass in table order finds both overlaps and sections out of order.
  std::uint64_t previousEnd = layout.firstAddress;
  std::string previous;
  std::string entrySection;  // the section the entry point lies in, if any
  bool entryInCode = false;
  for (std::size_t i = 0; i < pe.SectionCount(); ++i) {
    const binding::PeSection section = pe.Section(i);
    if (Status mapped = CheckSection(section, layout, previous, previousEnd); !mapped) {
      return mapped;
    }
    previousEnd = section.virtualAddress + MappedSize(section, layout);
    previous = NameOf(section);
    // The end is the aligned one, so an entry point in the padding after a section's data still
    // belongs to that section.
    if (layout.entryPoint >= section.virtualAddress && layout.entryPoint < previousEnd) {
      entrySection = previous;
      entryInCode = (section.characteristics & (kCode | kExecutable)) != 0;
    }
  }
  // NameOf starts with "section ", so entrySection is empty only when no section matched, even if
  // the matching one has a blank name. An entry point in the headers or in a gap between sections
  // ends here.
  if (layout.entryPoint != 0 && entrySection.empty()) {
    return Fail("its entry point (" + Hex(layout.entryPoint) + ") lies in no section" + kLoaderRefuses);
  }
  if (layout.entryPoint != 0 && !entryInCode) {
    return Fail("its entry point (" + Hex(layout.entryPoint) + ") lies in " + entrySection + ", which holds no code" +
                kLoaderRefuses);
  }
  constexpr std::uint32_t kCertificate = 4;  // a file offset, not an address in the image
  std::uint32_t address = 0;
  std::uint32_t size = 0;
  // Directory returns false past the last entry, which ends the loop. A size of 0 marks a
  // directory the image does not have, so its address is not judged.
  for (std::uint32_t i = 0; pe.Directory(i, address, size); ++i) {
    if (i != kCertificate && size != 0) {
      if (Status taken = CheckDirectory(i, address, size, layout); !taken) {
        return taken;
      }
    }
  }
  return Ok();
}

// The machines a module file may be built for, as ELF and PE number them, with the names a
// user knows them by.
struct Machine {
  std::uint64_t number;
  const char* name;
};
// The array is taken by reference so that its length is deduced and one function serves both the
// ELF and the PE table. A number in neither row is shown as it is, in decimal.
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

Status CheckPeHostMachine(const binding::PeHeaders& pe) {
  const std::uint32_t machine = pe.Machine();
  if (kPeHost == 0 || machine == kPeHost) {
    return Ok();
  }
  char number[16];
  // Padded to four digits, so 32-bit x86 reads "0x014C".
  std::snprintf(number, sizeof number, "0x%04X", static_cast<unsigned>(machine));
  return Fail("a module for " + MachineName(kPeMachines, machine) + " (PE machine " + number +
              "), which this host, built for " + MachineName(kPeMachines, kPeHost) + ", cannot load");
}

#else
// The machine number alone does not settle whether a module fits: x86-64 code with 32-bit
// addresses (x32) carries 62 as well, and big-endian AArch64 shares 183 with little-endian. The
// address width is therefore kept here, and the byte order compared beside it.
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

// Needs an image that CheckElf has passed: bytes 4 and 5 are indexed and the machine is
// dereferenced without a test. The machine is at byte 18 in both classes, as the fields whose
// width varies come after it.
Status CheckElfHostMachine(std::string_view image) {
  const bool bigEndian = static_cast<unsigned char>(image[5]) == 2;
  const unsigned addressBits = static_cast<unsigned char>(image[4]) == 2 ? 64 : 32;
  const std::uint64_t machine = *ImageFields(image, bigEndian).Read(18, 2);
  constexpr bool kHostBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
  if (kElfHost.machine == 0 ||
      (machine == kElfHost.machine && addressBits == kElfHost.addressBits && bigEndian == kHostBigEndian)) {
    return Ok();
  }
  std::string name = MachineName(kElfMachines, machine);
  // With the same machine number, the name alone would give "a module for x86-64" on a host built
  // for x86-64. The width and byte order show the difference: "32-bit little-endian x86-64".
  if (machine == kElfHost.machine) {
    name = std::to_string(addressBits) + "-bit " + (bigEndian ? "big-endian " : "little-endian ") + name;
  }
  return Fail("a module for " + name + " (ELF machine " + std::to_string(machine) + "), which this host, built for " +
              MachineName(kElfMachines, kElfHost.machine) + ", cannot load");
}
#endif

// Whether a whole image of the host's own format (ELF on Linux, PE on Windows) is for the host's
// machine: "a module for AArch64 (ELF machine 183), which this host, built for x86-64, cannot
// load" where not. An image of the other format passes: the loader refuses it as a module for
// the other system.
Status CheckHostMachine(std::string_view image) {
#if defined(_WIN32)
  return image.substr(0, 2) == "MZ" ? CheckPeHostMachine(FileHeaders(image)) : Ok();
#else
  // The magic is written as two literals because a hex escape takes every hex digit that follows:
  // in one literal the E of "ELF" would become part of the escape.
  return image.substr(0, 4) ==
                 "\x7f"
                 "ELF"
             ? CheckElfHostMachine(image)
             : Ok();
#endif
}

}  // namespace

Status CheckModuleImage(std::string_view image) {
  if (image.substr(0, 4) ==
      "\x7f"
      "ELF") {
    return CheckElf(image);
  }
  if (image.substr(0, 2) == "MZ") {
    return CheckPeWhole(FileHeaders(image));
  }
  // Reached only when neither magic matched, so a file of two or three bytes that begins with "MZ"
  // is reported as a cut DOS header instead.
  return Fail(image.size() < 4 ? "too short to be a module file" : "not a module file: neither an ELF nor a PE image");
}

// Ok here does not mean the image is a PE file or whole, only that no layout fault was found in
// one that is; CheckModuleImage has to be asked first.
Status CheckPeLayout(std::string_view image) {
  const std::optional<binding::PeHeaders> pe = WholePe(image);
  return pe ? CheckLayout(*pe) : Ok();
}

Status CheckPeMachine(std::string_view image) {
  const std::optional<binding::PeHeaders> pe = WholePe(image);
  // A 64-bit header (PE32+) is named as such where the image is read; this is the 32-bit one's.
  constexpr std::uint32_t kX86 = 0x14C;
  // Passes every PE32+ image as well as x86 ones. What remains is a 32-bit header for some other
  // machine, such as 0x1C4. CheckModuleBytes does not run this check.
  if (!pe || pe->Machine() == kX86 || pe->Magic() != binding::PeHeaders::kPe32) {
    return Ok();
  }
  return Fail("a PE image for machine type " + Hex(pe->Machine()) + ", not 32-bit x86, which the simulator is");
}

Status CheckPeModule(std::string_view image) {
  const std::optional<binding::PeHeaders> pe = WholePe(image);
  // The DLL flag in the file header's characteristics. An executable renamed to .dll lacks it and
  // is refused, however sound its sections are.
  constexpr std::uint32_t kDll = 0x2000;
  if (!pe || (pe->Characteristics() & kDll) != 0) {
    return Ok();
  }
  return Fail("its header does not mark it a DLL (IMAGE_FILE_DLL), so Windows' loader does not load it as a module");
}

Result<std::string> ReadModuleFile(const std::filesystem::path& file) {
  Result<std::string> read = ReadFileContents(file, kModuleFileLimit);
  if (!read) {
    return Fail(Utf8Name(file) + ": cannot read the module file: " + read.error());
  }
  // The problem is passed on unchanged because CheckModuleBytes has already put the file's name in
  // front.
  if (Status checked = CheckModuleBytes(file, *read); !checked) {
    return checked.problem();
  }
  return read;
}

Status CheckModuleBytes(const std::filesystem::path& file, std::string_view image) {
  // The file's length is added to the message because a cut-off copy is easiest to recognise by
  // it.
  if (Status whole = CheckModuleImage(image); !whole) {
    return Fail(Utf8Name(file) + ": " + whole.error() + " (" + CountOf(image.size(), "byte", "bytes") +
                "): not a whole module file");
  }
  // A module for another machine is named as such first: the loader would refuse it with no word
  // of the machine (glibc's says "No such file").
  for (const auto check : {CheckHostMachine, CheckPeLayout, CheckPeModule}) {
    // The first failing check decides the message, so a module for the wrong machine is never
    // described by its layout or its missing DLL mark.
    if (Status loadable = check(image); !loadable) {
      return Fail(Utf8Name(file) + ": " + loadable.error());
    }
  }
  return Ok();
}
