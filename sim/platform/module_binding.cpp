#include "sim/platform/module_binding.h"

#include <cstdint>
#include <optional>

#include "binding/callback_table.h"
#include "binding/decorated_name.h"
#include "binding/hosted.h"
#include "binding/module_lists.h"
#include "sim/base/number_format.h"
#include "sim/base/text_fields.h"
#include "sim/platform/image_fields.h"

namespace {

// Bounds on what a module's import table may hold, so that a damaged one cannot make the check
// run for long: far beyond any real module's.
constexpr std::uint64_t kMaxImportedDlls = 4096;
constexpr std::uint64_t kMaxImportsPerDll = 65536;

struct Section {
  std::string_view name;
  std::uint64_t virtualAddress;
  std::uint64_t virtualSize;
  std::uint64_t rawSize;
  std::uint64_t rawAt;
};

// Where a relative virtual address lies in the file: its offset, and how many bytes of the same
// section's data in the file follow it (the most that a table starting there may take).
struct FileSpan {
  std::uint64_t offset;
  std::uint64_t bytesLeft;
};

class PeImage {
 public:
  explicit PeImage(std::string_view image) : image_(image), fields_(image, false) {}

  /// Reads the headers; false, with problem set, if they are not whole.
  bool ReadHeaders(std::string& problem) {
    const auto lfanew = fields_.Read(0x3C, 4);
    // The signature's place comes from the file: beyond its end there is no header.
    if (!lfanew || !fields_.Within(*lfanew, 4) || image_.substr(*lfanew, 4) != std::string_view("PE\0\0", 4)) {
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
    // The import table is data directory 1; the directories start at 96 (PE32) or 112 (PE32+),
    // after their count.
    const std::uint64_t directories = optional + (wide_ ? 112 : 96);
    const std::uint64_t directoryCount = fields_.Read(directories - 4, 4).value_or(0);
    if (directoryCount >= 1 && directories + 8 <= optional + *optionalSize) {
      exportRva_ = fields_.Read(directories, 4).value_or(0);  // the export table, directory 0
    }
    const std::uint64_t importDirectory = directories + 8;
    if (directoryCount >= 2 && importDirectory + 8 <= optional + *optionalSize) {
      importRva_ = fields_.Read(importDirectory, 4).value_or(0);
      importSize_ = fields_.Read(importDirectory + 4, 4).value_or(0);
    }
    const std::uint64_t table = optional + *optionalSize;
    if (!fields_.TableWithin(table, *sectionCount, 40)) {
      problem = "a section table that is not whole";
      return false;
    }
    for (std::uint64_t i = 0; i < *sectionCount; ++i) {
      const std::uint64_t entry = table + i * 40ULL;
      std::string_view name = image_.substr(entry, 8);
      name = name.substr(0, name.find('\0'));
      sections_.push_back(Section{name, *fields_.Read(entry + 12, 4), *fields_.Read(entry + 8, 4),
                                  *fields_.Read(entry + 16, 4), *fields_.Read(entry + 20, 4)});
    }
    return true;
  }

  /// Where rva lies in the file, if a section holds it in its data there (the file's end cuts a
  /// section's data short).
  std::optional<FileSpan> Locate(std::uint64_t rva) const {
    for (const Section& section : sections_) {
      if (rva < section.virtualAddress || rva - section.virtualAddress >= section.rawSize) {
        continue;
      }
      const std::uint64_t offset = section.rawAt + (rva - section.virtualAddress);
      if (offset >= image_.size()) {
        return std::nullopt;
      }
      const std::uint64_t sectionEnd = section.rawAt + section.rawSize;
      const std::uint64_t end = sectionEnd < image_.size() ? sectionEnd : image_.size();
      return FileSpan{offset, end - offset};
    }
    return std::nullopt;
  }

  /// The NUL-terminated text at rva, if it ends within its section's data in the file.
  std::optional<std::string_view> TextAt(std::uint64_t rva) const {
    const auto span = Locate(rva);
    if (!span) {
      return std::nullopt;
    }
    const std::string_view bytes = image_.substr(span->offset, span->bytesLeft);
    const std::size_t end = bytes.find('\0');
    if (end == std::string_view::npos) {
      return std::nullopt;
    }
    return bytes.substr(0, end);
  }

  /// The 32-bit field at rva, if it lies within its section's data in the file.
  std::optional<std::uint64_t> FieldAt(std::uint64_t rva, unsigned width) const {
    const auto span = Locate(rva);
    if (!span || span->bytesLeft < width) {
      return std::nullopt;
    }
    return fields_.Read(span->offset, width);
  }

  const Section* FindSection(std::string_view name) const {
    for (const Section& section : sections_) {
      if (section.name == name) {
        return &section;
      }
    }
    return nullptr;
  }

  /// A section's own bytes in the file: its data, without the padding past its virtual size.
  std::optional<std::string_view> SectionBytes(const Section& section) const {
    const std::uint64_t size = section.virtualSize < section.rawSize ? section.virtualSize : section.rawSize;
    if (!fields_.Within(section.rawAt, size)) {
      return std::nullopt;
    }
    return image_.substr(section.rawAt, size);
  }

  std::uint64_t ExportRva() const { return exportRva_; }
  std::uint64_t ImportRva() const { return importRva_; }
  std::uint64_t ImportSize() const { return importSize_; }
  bool Wide() const { return wide_; }

 private:
  std::string_view image_;
  ImageFields fields_;
  bool wide_ = false;
  std::uint64_t exportRva_ = 0;
  std::uint64_t importRva_ = 0;
  std::uint64_t importSize_ = 0;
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

using binding::View;

// The module's ".hostfns" list, checked whole (binding/module_lists.h).
bool ReadNeedSection(const PeImage& pe, const Section& section, ModuleBinding& binding, std::string& problem) {
  const auto bytes = pe.SectionBytes(section);
  if (!bytes) {
    problem = "a .hostfns section beyond the end of the file";
    return false;
  }
  binding::NeedList list;
  std::size_t index = 0;
  const binding::ListProblem listProblem = binding::ReadNeedList(View(*bytes), list, index);
  if (listProblem != binding::ListProblem::None) {
    problem = std::string("a .hostfns section with ") + binding::DescribeListProblem(listProblem);
    if (listProblem == binding::ListProblem::EmptyName || listProblem == binding::ListProblem::Unterminated) {
      problem += " (at name " + std::to_string(index + 1) + ")";
    }
    return false;
  }
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < list.count; ++i) {
    const binding::TextView name = binding::NextNeed(list, cursor);
    binding.hostFunctions.emplace_back(name.data, name.size);
  }
  binding.abi = ModuleAbi::Microsoft;
  binding.bindsAtLoad = true;
  return true;
}

// The module's ".hostopt" list of optional host functions, if it has one.
bool ReadOptionalSection(const PeImage& pe, ModuleBinding& binding, std::string& problem) {
  const Section* section = pe.FindSection(".hostopt");
  if (section == nullptr) {
    return true;
  }
  const auto bytes = pe.SectionBytes(*section);
  if (!bytes) {
    problem = "a .hostopt section beyond the end of the file";
    return false;
  }
  std::size_t cursor = 0;
  binding::TextView name;
  binding::TextView instead;
  binding::ListProblem listProblem = binding::ListProblem::None;
  while (binding::NextOptional(View(*bytes), cursor, name, instead, listProblem)) {
    binding.optionalFunctions.push_back(
        OptionalHostFunction{std::string(name.data, name.size), std::string(instead.data, instead.size)});
  }
  if (listProblem != binding::ListProblem::None) {
    problem = "a .hostopt section with an entry that is not whole";
    return false;
  }
  return true;
}

// The entries of one table of a DLL's imports (lookup or address), up to the zero entry that
// ends it, each within its section's data in the file; with names, every entry by name points at
// a hint and a name within the file, and the names go there. Returns the count, or nothing with
// problem set.
std::optional<std::uint64_t> ReadThunks(const PeImage& pe, std::string_view dll, std::uint64_t tableRva,
                                        std::vector<std::string>* names, bool readNames, std::string& problem) {
  const unsigned thunkSize = pe.Wide() ? 8 : 4;
  for (std::uint64_t count = 0; count < kMaxImportsPerDll; ++count) {
    const auto low = pe.FieldAt(tableRva + count * thunkSize, 4);
    const auto high = pe.Wide() ? pe.FieldAt(tableRva + count * thunkSize + 4, 4) : std::optional<std::uint64_t>(0);
    if (!low || !high) {
      problem = "imports from " + Excerpt(dll) + " that run outside the file or its sections";
      return std::nullopt;
    }
    if (*low == 0 && *high == 0) {
      return count;
    }
    if (!readNames) {
      continue;
    }
    const bool byOrdinal = pe.Wide() ? (*high & 0x80000000U) != 0 : (*low & 0x80000000U) != 0;
    if (byOrdinal) {
      if (names != nullptr) {
        problem = "a host function imported from " + Excerpt(dll) + " by number, not by name";
        return std::nullopt;
      }
      continue;
    }
    const auto name = pe.FieldAt(*low, 2) ? pe.TextAt(*low + 2) : std::nullopt;
    if (!name) {
      problem = "an import from " + Excerpt(dll) + " named outside the file";
      return std::nullopt;
    }
    if (names != nullptr) {
      names->emplace_back(*name);
    }
  }
  problem = "imports from " + Excerpt(dll) + " that never end";
  return std::nullopt;
}

// One DLL's lookup and address tables: both read whole, and of the same count.
bool CheckThunks(const PeImage& pe, std::string_view dll, std::uint64_t lookupRva, std::uint64_t addressRva,
                 std::vector<std::string>* names, std::string& problem) {
  const auto named = ReadThunks(pe, dll, lookupRva != 0 ? lookupRva : addressRva, names, true, problem);
  if (!named) {
    return false;
  }
  if (lookupRva == 0) {
    return true;
  }
  const auto addresses = ReadThunks(pe, dll, addressRva, nullptr, false, problem);
  if (!addresses) {
    return false;
  }
  if (*addresses != *named) {
    problem = "imports from " + Excerpt(dll) + " with a lookup table of " + CountOf(*named, "entry", "entries") +
              " and an address table of " + std::to_string(*addresses);
    return false;
  }
  return true;
}

// The whole import table: every descriptor, DLL name, lookup and address table and import name
// within the file, the descriptors ended by the all-zero one. Functions imported from
// executables go to binding.
bool CheckImportTable(const PeImage& pe, ModuleBinding& binding, std::string& problem) {
  if (pe.ImportRva() == 0) {
    return true;
  }
  if (!pe.Locate(pe.ImportRva())) {
    problem = "an import table outside its sections";
    return false;
  }
  for (std::uint64_t index = 0;; ++index) {
    if (index >= kMaxImportedDlls) {
      problem = "an import table that never ends";
      return false;
    }
    const std::uint64_t descriptor = pe.ImportRva() + index * 20;
    const auto lookupRva = pe.FieldAt(descriptor, 4);
    const auto timeStamp = pe.FieldAt(descriptor + 4, 4);
    const auto forwarder = pe.FieldAt(descriptor + 8, 4);
    const auto nameRva = pe.FieldAt(descriptor + 12, 4);
    const auto addressRva = pe.FieldAt(descriptor + 16, 4);
    if (!lookupRva || !timeStamp || !forwarder || !nameRva || !addressRva) {
      problem = "an import table that is not whole";
      return false;
    }
    if (*lookupRva == 0 && *timeStamp == 0 && *forwarder == 0 && *nameRva == 0 && *addressRva == 0) {
      return true;  // the all-zero entry that ends the table
    }
    const auto dll = pe.TextAt(*nameRva);
    if (!dll || dll->empty()) {
      problem = "an import table naming a DLL outside the file";
      return false;
    }
    if (*addressRva == 0) {
      problem = "an import table without an address table for " + Excerpt(*dll);
      return false;
    }
    const bool fromExecutable = EndsWithExe(*dll);
    if (fromExecutable) {
      if (!binding.importedFrom.empty() && binding.importedFrom != *dll) {
        problem =
            "host functions imported from two executables, " + Excerpt(binding.importedFrom) + " and " + Excerpt(*dll);
        return false;
      }
      binding.importedFrom = std::string(*dll);
    }
    if (!CheckThunks(pe, *dll, *lookupRva, *addressRva, fromExecutable ? &binding.hostFunctions : nullptr, problem)) {
      return false;
    }
  }
}

bool IsOptional(const ModuleBinding& binding, const binding::DecodedName& need, std::string* instead) {
  for (const OptionalHostFunction& optional : binding.optionalFunctions) {
    if (binding::QualifiedNameIs(need, View(optional.name))) {
      if (instead != nullptr) {
        *instead = optional.instead;
      }
      return true;
    }
  }
  return false;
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
  // The import table is read in either case: the system's loader reads it before anything of
  // the module runs, and a damaged one brings down the process that loads it.
  ModuleBinding imports;
  if (!CheckImportTable(pe, imports, problem)) {
    return ModuleBinding{};
  }
  if (const Section* section = pe.FindSection(".hostfns")) {
    if (!ReadNeedSection(pe, *section, binding, problem) || !ReadOptionalSection(pe, binding, problem)) {
      return ModuleBinding{};
    }
    if (!imports.importedFrom.empty()) {
      problem = "host functions both in a .hostfns list and imported from " + imports.importedFrom;
      return ModuleBinding{};
    }
    return binding;
  }
  binding = imports;
  const bool gccNames = !binding.hostFunctions.empty() && binding.hostFunctions.front().rfind("_Z", 0) == 0;
  binding.abi = gccNames ? ModuleAbi::Gcc : ModuleAbi::Microsoft;
  return binding;
}

std::vector<std::string> ReadExportNames(std::string_view image, std::string& problem) {
  problem.clear();
  if (image.substr(0, 2) != "MZ") {
    problem = "not a PE image";
    return {};
  }
  PeImage pe(image);
  if (!pe.ReadHeaders(problem)) {
    return {};
  }
  if (pe.Wide()) {
    problem = "a 64-bit PE image, where the simulator and its modules are 32-bit";
    return {};
  }
  if (pe.ExportRva() == 0) {
    problem = "no export table";
    return {};
  }
  // The export directory: the number of names at 24, the table of their addresses at 32.
  const auto nameCount = pe.FieldAt(pe.ExportRva() + 24, 4);
  const auto namesRva = pe.FieldAt(pe.ExportRva() + 32, 4);
  if (!nameCount || !namesRva) {
    problem = "an export table that is not whole";
    return {};
  }
  const auto table = *nameCount > 0 ? pe.Locate(*namesRva) : std::nullopt;
  if (*nameCount > 0 && (!table || table->bytesLeft / 4 < *nameCount)) {
    problem = "an export table whose names lie beyond its section";
    return {};
  }
  std::vector<std::string> names;
  names.reserve(*nameCount);
  for (std::uint64_t i = 0; i < *nameCount; ++i) {
    const auto nameRva = pe.FieldAt(*namesRva + i * 4, 4);
    const auto name = nameRva ? pe.TextAt(*nameRva) : std::nullopt;
    if (!name) {
      problem = "an exported name outside the file";
      return {};
    }
    names.emplace_back(*name);
  }
  return names;
}

const char* AbiName(ModuleAbi abi) { return abi == ModuleAbi::Gcc ? "GCC's C++ ABI" : "Microsoft's C++ ABI"; }

std::vector<NeedVerdict> CheckBinding(const ModuleBinding& binding, const binding::ExportNames& exports) {
  // The decoding's room is large (binding/equivalence.h), so it is not kept on the stack.
  static thread_local binding::MatchWorkspace workspace;
  static thread_local binding::DecodedName need;
  std::vector<NeedVerdict> verdicts;
  verdicts.reserve(binding.hostFunctions.size());
  for (const std::string& name : binding.hostFunctions) {
    NeedVerdict verdict;
    verdict.need = name;
    if (!binding.bindsAtLoad) {
      // The system's loader binds exact names and nothing else, in either ABI.
      bool exported = false;
      for (std::size_t i = 0; i < exports.Count() && !exported; ++i) {
        exported = binding::SameText(exports.Name(i), View(name));
      }
      verdict.resolution = exported ? binding::Resolution::Bound : binding::Resolution::Unbindable;
      verdict.text = exported ? "exact" : "missing: the host does not export it";
      verdicts.push_back(std::move(verdict));
      continue;
    }
    std::string text;
    binding::StringSink sink(text);
    const binding::Match match = binding::MatchNeed(View(name), exports, workspace);
    std::string instead;
    const bool decoded = binding::Decode(View(name), need) == binding::DecodeStatus::Decoded;
    verdict.kind =
        decoded ? binding::KindOfNeed(need, IsOptional(binding, need, &instead)) : binding::NeedKind::Required;
    verdict.resolution = binding::Resolve(verdict.kind, match, need);
    switch (verdict.resolution) {
      case binding::Resolution::OptionalAbsent:
        sink.Write("optional, absent: ");
        sink.Write(View(instead));
        break;
      case binding::Resolution::OwnDefault:
        sink.Write("default, absent: the module's own");
        break;
      default:
        binding::WriteVerdict(View(name), match, exports, workspace, sink);
        if (verdict.kind == binding::NeedKind::DefaultCallback && match.reason == binding::MissingReason::NoCandidate) {
          sink.Write(", and the module has no default of its own for it: ");
          binding::WriteWhyNoNeutralDefault(need, sink);
        }
        break;
    }
    verdict.text = std::move(text);
    verdicts.push_back(std::move(verdict));
  }
  if (binding.bindsAtLoad) {
    // What no need names: the host's own virtual members of VESSEL and VESSEL2, which decide
    // the callback table it calls the module's vessels through.
    const binding::ExportNameList needs(binding.hostFunctions);
    binding::TableProblem problem;
    std::size_t from = 0;
    while (binding::NextTableProblem(exports, needs, from, workspace, problem)) {
      NeedVerdict verdict;
      const binding::TextView exported = exports.Name(problem.exportIndex);
      verdict.need.assign(exported.data, exported.size);
      verdict.resolution = binding::Resolution::Unbindable;
      verdict.hostTable = true;
      binding::StringSink sink(verdict.text);
      binding::WriteTableProblem(exports, problem, workspace, sink);
      verdicts.push_back(std::move(verdict));
    }
  }
  return verdicts;
}

bool Loadable(const std::vector<NeedVerdict>& verdicts) {
  for (const NeedVerdict& verdict : verdicts) {
    if (verdict.resolution == binding::Resolution::Unbindable) {
      return false;
    }
  }
  return true;
}
