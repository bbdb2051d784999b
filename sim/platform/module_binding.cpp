#include "sim/platform/module_binding.h"

#include <cstdint>
#include <optional>

#include "sim/platform/image_fields.h"

namespace {

// The NUL-terminated text at offset, if it ends within the image.
std::optional<std::string_view> ReadText(std::string_view image, std::uint64_t offset) {
  if (offset >= image.size()) {
    return std::nullopt;
  }
  const std::size_t end = image.find('\0', offset);
  if (end == std::string_view::npos) {
    return std::nullopt;
  }
  return image.substr(offset, end - offset);
}

struct Section {
  std::string_view name;
  std::uint64_t virtualAddress;
  std::uint64_t virtualSize;
  std::uint64_t rawSize;
  std::uint64_t rawAt;
};

class PeImage {
 public:
  explicit PeImage(std::string_view image) : image_(image), fields_(image, false) {}

  /// Reads the headers; false, with problem set, if they are not whole.
  bool ReadHeaders(std::string& problem) {
    const auto lfanew = fields_.Read(0x3C, 4);
    if (!lfanew || image_.substr(*lfanew, 4) != std::string_view("PE\0\0", 4)) {
      problem = "no PE header";
      return false;
    }
    const std::uint64_t coff = *lfanew + 4;
    const auto sectionCount = fields_.Read(coff + 2, 2);
    const auto optionalSize = fields_.Read(coff + 16, 2);
    const std::uint64_t optional = coff + 20;
    const auto magic = fields_.Read(optional, 2);
    if (!sectionCount || !optionalSize || !magic || (*magic != 0x10b && *magic != 0x20b)) {
      problem = "a PE header that is not whole";
      return false;
    }
    wide_ = *magic == 0x20b;
    // The import table is data directory 1; the directories start at 96 (PE32) or 112 (PE32+).
    const std::uint64_t importDirectory = optional + (wide_ ? 112 : 96) + 8;
    if (importDirectory + 8 <= optional + *optionalSize) {
      importRva_ = fields_.Read(importDirectory, 4).value_or(0);
    }
    const std::uint64_t table = optional + *optionalSize;
    for (std::uint64_t i = 0; i < *sectionCount; ++i) {
      const std::uint64_t entry = table + i * 40ULL;
      const auto virtualSize = fields_.Read(entry + 8, 4);
      const auto virtualAddress = fields_.Read(entry + 12, 4);
      const auto rawSize = fields_.Read(entry + 16, 4);
      const auto rawAt = fields_.Read(entry + 20, 4);
      if (!virtualSize || !virtualAddress || !rawSize || !rawAt) {
        problem = "a section table that is not whole";
        return false;
      }
      std::string_view name = image_.substr(entry, 8);
      name = name.substr(0, name.find('\0'));
      sections_.push_back(Section{name, *virtualAddress, *virtualSize, *rawSize, *rawAt});
    }
    return true;
  }

  /// The file offset of a relative virtual address, if a section holds it in the file.
  std::optional<std::uint64_t> FileOffset(std::uint64_t rva) const {
    for (const Section& section : sections_) {
      if (rva >= section.virtualAddress && rva - section.virtualAddress < section.rawSize) {
        return section.rawAt + (rva - section.virtualAddress);
      }
    }
    return std::nullopt;
  }

  const Section* FindSection(std::string_view name) const {
    for (const Section& section : sections_) {
      if (section.name == name) {
        return &section;
      }
    }
    return nullptr;
  }

  std::string_view Bytes() const { return image_; }
  std::uint64_t ImportRva() const { return importRva_; }
  const ImageFields& Fields() const { return fields_; }
  bool Wide() const { return wide_; }

 private:
  std::string_view image_;
  ImageFields fields_;
  bool wide_ = false;
  std::uint64_t importRva_ = 0;
  std::vector<Section> sections_;
};

bool EndsWithExe(std::string_view name) {
  if (name.size() < 4) {
    return false;
  }
  std::string ending(name.substr(name.size() - 4));
  for (char& c : ending) {
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return ending == ".exe";
}

// The names a module's ".hostfns" section lists: each ended by a NUL, the list by an empty one.
bool ReadBindingSection(const PeImage& pe, const Section& section, ModuleBinding& binding, std::string& problem) {
  const std::uint64_t size = section.virtualSize < section.rawSize ? section.virtualSize : section.rawSize;
  if (section.rawAt > pe.Bytes().size() || size > pe.Bytes().size() - section.rawAt) {
    problem = "a .hostfns section beyond the end of the file";
    return false;
  }
  std::string_view names = pe.Bytes().substr(section.rawAt, size);
  while (!names.empty() && names.front() != '\0') {
    const std::size_t end = names.find('\0');
    if (end == std::string_view::npos) {
      problem = "an unterminated name in its .hostfns section";
      return false;
    }
    binding.hostFunctions.emplace_back(names.substr(0, end));
    names.remove_prefix(end + 1);
  }
  binding.abi = ModuleAbi::Microsoft;
  return true;
}

// The functions imported by name from executables; every other import is a system DLL's.
bool ReadExecutableImports(const PeImage& pe, ModuleBinding& binding, std::string& problem) {
  if (pe.ImportRva() == 0) {
    return true;
  }
  const std::string_view image = pe.Bytes();
  const auto directory = pe.FileOffset(pe.ImportRva());
  if (!directory) {
    problem = "an import table outside its sections";
    return false;
  }
  const unsigned thunkSize = pe.Wide() ? 8 : 4;
  for (std::uint64_t descriptor = *directory;; descriptor += 20) {
    const auto lookupRva = pe.Fields().Read(descriptor, 4);
    const auto nameRva = pe.Fields().Read(descriptor + 12, 4);
    const auto addressRva = pe.Fields().Read(descriptor + 16, 4);
    if (!lookupRva || !nameRva || !addressRva) {
      problem = "an import table that is not whole";
      return false;
    }
    if (*nameRva == 0) {
      return true;  // the all-zero entry that ends the table
    }
    const auto nameAt = pe.FileOffset(*nameRva);
    const auto dll = nameAt ? ReadText(image, *nameAt) : std::nullopt;
    if (!dll) {
      problem = "an import table naming a DLL outside the file";
      return false;
    }
    if (!EndsWithExe(*dll)) {
      continue;
    }
    if (!binding.importedFrom.empty() && binding.importedFrom != *dll) {
      problem = "host functions imported from two executables, " + binding.importedFrom + " and " + std::string(*dll);
      return false;
    }
    binding.importedFrom = std::string(*dll);
    const auto lookup = pe.FileOffset(*lookupRva != 0 ? *lookupRva : *addressRva);
    if (!lookup) {
      problem = "imports from " + binding.importedFrom + " outside the file";
      return false;
    }
    for (std::uint64_t thunk = *lookup;; thunk += thunkSize) {
      const auto low = pe.Fields().Read(thunk, 4);
      const auto high = pe.Wide() ? pe.Fields().Read(thunk + 4, 4) : std::optional<std::uint64_t>(0);
      if (!low || !high) {
        problem = "imports from " + binding.importedFrom + " that are not whole";
        return false;
      }
      if (*low == 0 && *high == 0) {
        break;
      }
      const bool byOrdinal = pe.Wide() ? (*high & 0x80000000U) != 0 : (*low & 0x80000000U) != 0;
      if (byOrdinal) {
        problem = "a host function imported from " + binding.importedFrom + " by number, not by name";
        return false;
      }
      const auto hintAt = pe.FileOffset(*low);
      const auto name = hintAt ? ReadText(image, *hintAt + 2) : std::nullopt;
      if (!name) {
        problem = "an import from " + binding.importedFrom + " named outside the file";
        return false;
      }
      binding.hostFunctions.emplace_back(*name);
    }
  }
}

}  // namespace

ModuleBinding ReadModuleBinding(std::string_view image, std::string& problem) {
  problem.clear();
  ModuleBinding binding;
  if (image.substr(0, 2) != "MZ") {
    return binding;  // an ELF image: the platform's loader binds it
  }
  PeImage pe(image);
  if (!pe.ReadHeaders(problem)) {
    return ModuleBinding{};
  }
  if (const Section* section = pe.FindSection(".hostfns")) {
    if (!ReadBindingSection(pe, *section, binding, problem)) {
      return ModuleBinding{};
    }
    return binding;
  }
  if (!ReadExecutableImports(pe, binding, problem)) {
    return ModuleBinding{};
  }
  const bool gccNames = !binding.hostFunctions.empty() && binding.hostFunctions.front().rfind("_Z", 0) == 0;
  binding.abi = gccNames ? ModuleAbi::Gcc : ModuleAbi::Microsoft;
  return binding;
}

const char* AbiName(ModuleAbi abi) { return abi == ModuleAbi::Gcc ? "GCC's C++ ABI" : "Microsoft's C++ ABI"; }
