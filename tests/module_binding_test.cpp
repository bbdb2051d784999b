#include "sim/platform/module_binding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Builds a 32-bit PE image as a linker lays one out, with what the host reads of it: the
// headers, one section at RVA 0x1000 (file offset 0x200) holding either the module's ".hostfns"
// list or an import table, and nothing else.
class PeImageBuilder {
 public:
  static constexpr std::uint32_t kSectionRva = 0x1000;
  static constexpr std::uint32_t kSectionAt = 0x200;

  /// A ".hostfns" section with these bytes, the module's list of host functions.
  static std::string WithHostFunctionSection(const std::string& names) { return Image(".hostfns", names, 0); }

  /// An ".idata" section that imports, by name, each DLL's functions.
  static std::string WithImports(const std::vector<std::pair<std::string, std::vector<std::string>>>& dlls) {
    // Descriptors first (one per DLL and the zero entry), then per DLL its lookup table, its
    // hint-and-name entries and its name.
    std::string data((dlls.size() + 1) * 20, '\0');
    for (std::size_t d = 0; d < dlls.size(); ++d) {
      const std::uint32_t lookupAt = static_cast<std::uint32_t>(data.size());
      data.append((dlls[d].second.size() + 1) * 4, '\0');
      for (std::size_t f = 0; f < dlls[d].second.size(); ++f) {
        Put(data, lookupAt + 4 * f, kSectionRva + static_cast<std::uint32_t>(data.size()), 4);
        data += std::string(2, '\0') + dlls[d].second[f] + '\0';
      }
      const std::uint32_t nameAt = static_cast<std::uint32_t>(data.size());
      data += dlls[d].first + '\0';
      Put(data, 20 * d, kSectionRva + lookupAt, 4);
      Put(data, 20 * d + 12, kSectionRva + nameAt, 4);
      Put(data, 20 * d + 16, kSectionRva + lookupAt, 4);
    }
    return Image(".idata", data, kSectionRva);
  }

  static void Put(std::string& bytes, std::size_t at, std::uint32_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) {
      bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
  }

 private:
  static std::string Image(const std::string& sectionName, const std::string& data, std::uint32_t importRva) {
    std::string image(kSectionAt, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    constexpr std::uint32_t kPeAt = 0x80;
    Put(image, 0x3C, kPeAt, 4);
    image.replace(kPeAt, 4, std::string("PE\0\0", 4));
    const std::uint32_t coff = kPeAt + 4;
    Put(image, coff, 0x14C, 2);  // i386
    Put(image, coff + 2, 1, 2);  // one section
    constexpr std::uint32_t kOptionalSize = 224;
    Put(image, coff + 16, kOptionalSize, 2);
    const std::uint32_t optional = coff + 20;
    Put(image, optional, 0x10B, 2);    // PE32
    Put(image, optional + 92, 16, 4);  // data directories
    Put(image, optional + 96 + 8, importRva, 4);
    Put(image, optional + 96 + 12, importRva != 0 ? static_cast<std::uint32_t>(data.size()) : 0, 4);
    const std::uint32_t section = optional + kOptionalSize;
    image.replace(section, sectionName.size(), sectionName);
    Put(image, section + 8, static_cast<std::uint32_t>(data.size()), 4);
    Put(image, section + 12, kSectionRva, 4);
    Put(image, section + 16, static_cast<std::uint32_t>(data.size()), 4);
    Put(image, section + 20, kSectionAt, 4);
    return image + data;
  }
};

// The bytes of a ".hostfns" list: each name ended by a NUL, then the empty name.
std::string NameList(const std::vector<std::string>& names) {
  std::string bytes;
  for (const std::string& name : names) {
    bytes += name + '\0';
  }
  return bytes + '\0';
}

TEST(ModuleBinding, ReadsTheAbiAndTheHostFunctionsFromTheFile) {
  struct Case {
    const char* what;
    std::string image;
    ModuleAbi abi;
    std::string importedFrom;
    std::vector<std::string> hostFunctions;
  };
  const Case cases[] = {
      {"an ELF file: its loader binds it",
       "\x7f"
       "ELF rest of the file",
       ModuleAbi::Gcc,
       "",
       {}},
      {"a list of decorated names: bound at load time",
       PeImageBuilder::WithHostFunctionSection(NameList({"?InitLib@@YAXPAUHINSTANCE__@@@Z", "??0VESSEL2@@QAE@PAXH@Z"})),
       ModuleAbi::Microsoft,
       "",
       {"?InitLib@@YAXPAUHINSTANCE__@@@Z", "??0VESSEL2@@QAE@PAXH@Z"}},
      {"an empty list", PeImageBuilder::WithHostFunctionSection(NameList({})), ModuleAbi::Microsoft, "", {}},
      {"GCC's names imported from an executable",
       PeImageBuilder::WithImports(
           {{"KERNEL32.dll", {"HeapAlloc"}}, {"corvane-sim.exe", {"_Z7InitLibPv", "_Z8Date2IntPKc"}}}),
       ModuleAbi::Gcc,
       "corvane-sim.exe",
       {"_Z7InitLibPv", "_Z8Date2IntPKc"}},
      {"Microsoft's names imported from an executable",
       PeImageBuilder::WithImports({{"SIMULATOR.EXE", {"?InitLib@@YAXPAUHINSTANCE__@@@Z"}}}),
       ModuleAbi::Microsoft,
       "SIMULATOR.EXE",
       {"?InitLib@@YAXPAUHINSTANCE__@@@Z"}},
      {"system DLLs alone: no host function",
       PeImageBuilder::WithImports({{"KERNEL32.dll", {"HeapAlloc"}}}),
       ModuleAbi::Microsoft,
       "",
       {}},
  };
  for (const Case& c : cases) {
    std::string problem = "left from before";
    const ModuleBinding binding = ReadModuleBinding(c.image, problem);
    EXPECT_EQ(problem, "") << c.what;
    EXPECT_EQ(binding.abi, c.abi) << c.what;
    EXPECT_EQ(binding.importedFrom, c.importedFrom) << c.what;
    EXPECT_EQ(binding.hostFunctions, c.hostFunctions) << c.what;
  }
}

TEST(ModuleBinding, NamesWhatIsWrongWithAMalformedImage) {
  const std::string imports = PeImageBuilder::WithImports({{"corvane-sim.exe", {"_Z7InitLibPv"}}});
  std::string byOrdinal = imports;
  PeImageBuilder::Put(byOrdinal, PeImageBuilder::kSectionAt + 40, 0x80000001U, 4);
  std::string nameOutside = imports;
  PeImageBuilder::Put(nameOutside, PeImageBuilder::kSectionAt + 12, 0x7FFFFFF0U, 4);
  struct Case {
    const char* what;
    std::string image;
    const char* problem;
  };
  const Case cases[] = {
      {"no PE header", "MZ", "no PE header"},
      {"a list cut short", PeImageBuilder::WithHostFunctionSection("?InitLib@@YAXPAUHINSTANCE__@@@Z"),
       "an unterminated name in its .hostfns section"},
      {"an import table cut short", imports.substr(0, PeImageBuilder::kSectionAt + 10), "import"},
      {"a host function imported by number", byOrdinal, "by number, not by name"},
      {"a DLL name outside the file", nameOutside, "naming a DLL outside the file"},
      {"two executables", PeImageBuilder::WithImports({{"a.exe", {"_Z1fv"}}, {"b.exe", {"_Z1gv"}}}),
       "host functions imported from two executables, a.exe and b.exe"},
  };
  for (const Case& c : cases) {
    std::string problem;
    const ModuleBinding binding = ReadModuleBinding(c.image, problem);
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
    EXPECT_TRUE(binding.hostFunctions.empty()) << c.what;
  }
}

}  // namespace
