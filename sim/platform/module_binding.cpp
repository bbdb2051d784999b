#include "sim/platform/module_binding.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "binding/callback_table.h"
#include "binding/decorated_name.h"
#include "binding/hosted.h"
#include "binding/loaded_exports.h"
#include "binding/module_lists.h"
#include "sim/base/number_format.h"
#include "sim/base/text_fields.h"
#include "sim/platform/file_contents.h"
#include "sim/platform/image_fields.h"
#include "sim/platform/utf8_names.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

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
      exportSize_ = fields_.Read(directories + 4, 4).value_or(0);
    }
    const std::uint64_t importDirectory = directories + 8;
    if (directoryCount >= 2 && importDirectory + 8 <= optional + *optionalSize) {
      importRva_ = fields_.Read(importDirectory, 4).value_or(0);
      importSize_ = fields_.Read(importDirectory + 4, 4).value_or(0);
    }
    const std::uint64_t table = optional + *optionalSize;
    if (*sectionCount > kMaxSections) {
      problem =
          "a section table of more than " + std::to_string(kMaxSections) + " sections, which Windows' loader refuses";
      return false;
    }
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

  /// The NUL-terminated text at rva, if it ends within its section's data in the file; read no
  /// further than most characters (a longer one is cut there: see Cut).
  std::optional<std::string_view> TextAt(std::uint64_t rva, std::size_t most = binding::kMaxNameLength + 1) const {
    const auto span = Locate(rva);
    if (!span) {
      return std::nullopt;
    }
    const std::string_view bytes = image_.substr(span->offset, span->bytesLeft);
    const std::size_t end = bytes.substr(0, most).find('\0');
    if (end != std::string_view::npos) {
      return bytes.substr(0, end);
    }
    if (bytes.size() > most) {
      return bytes.substr(0, most);  // longer than most: cut
    }
    return std::nullopt;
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
  std::uint64_t ExportSize() const { return exportSize_; }
  std::uint64_t ImportRva() const { return importRva_; }
  std::uint64_t ImportSize() const { return importSize_; }
  bool Wide() const { return wide_; }

 private:
  std::string_view image_;
  ImageFields fields_;
  bool wide_ = false;
  std::uint64_t exportRva_ = 0;
  std::uint64_t exportSize_ = 0;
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

// A section's bytes as the system's loader maps them: its data in the file, then zeros up to its
// virtual size. Kept in room when the file holds less than that. Nothing where the file holds
// no section of that name; problem is set where its bytes are not in the file, or it is larger
// than most where larger ones are refused; otherwise its first most bytes only.
std::optional<binding::TextView> MappedSection(const PeImage& pe, std::string_view name, std::size_t most,
                                               bool refuseLarger, std::string& room, std::string& problem) {
  const Section* section = pe.FindSection(name);
  if (section == nullptr) {
    return binding::TextView{};
  }
  const auto bytes = pe.SectionBytes(*section);
  if (!bytes) {
    problem = "a " + std::string(name) + " section beyond the end of the file";
    return std::nullopt;
  }
  if (section->virtualSize > most && refuseLarger) {
    problem = "a " + std::string(name) + " section of " + CountOf(section->virtualSize, "byte", "bytes") +
              ", more than the " + std::to_string(most) + " it may have";
    return std::nullopt;
  }
  const auto size = static_cast<std::size_t>(section->virtualSize < most ? section->virtualSize : most);
  if (size <= bytes->size()) {
    return binding::TextView{bytes->data(), size};
  }
  room.assign(*bytes);
  room.resize(size, '\0');
  return View(room);
}

// The module's ".hostfns" list, checked whole and against its ".hostcnt" count as its start-up
// checks them (binding/module_lists.h). Nothing where it has neither section.
bool ReadNeedSections(const PeImage& pe, ModuleBinding& binding, std::string& problem) {
  std::string listRoom;
  std::string countRoom;
  // Of ".hostcnt" only the count counts (and whether it has 4 bytes), as in the start-up.
  const auto names = MappedSection(pe, ".hostfns", binding::kMaxNeedListBytes, true, listRoom, problem);
  const auto count = names ? MappedSection(pe, ".hostcnt", 4, false, countRoom, problem) : std::nullopt;
  if (!names || !count) {
    return false;
  }
  binding::NeedList list;
  std::size_t index = 0;
  const binding::ListProblem listProblem = binding::ReadBuiltNeedList(*names, *count, list, index);
  if (listProblem != binding::ListProblem::None) {
    const bool missingSection =
        listProblem == binding::ListProblem::NoList || listProblem == binding::ListProblem::NoBuiltCount;
    problem = std::string(missingSection ? "" : "a .hostfns section with ") + binding::DescribeListProblem(listProblem);
    if (listProblem == binding::ListProblem::EmptyName || listProblem == binding::ListProblem::Unterminated) {
      problem += " (at name " + std::to_string(index + 1) + ")";
    }
    return false;
  }
  if (names->data == nullptr) {
    return true;
  }
  std::size_t cursor = 0;
  binding.hostFunctions.reserve(list.count);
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

// The order of two names as Windows' loader compares them: byte by byte, as unsigned characters.
int ByteOrder(std::string_view a, std::string_view b) {
  const int order = a.compare(b);  // char_traits<char>::compare compares as unsigned char
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// What the import table holds in all so far, against the bounds.
struct ImportTotals {
  std::uint64_t functions = 0;
  std::uint64_t nameBytes = 0;
};

// The entries of a DLL's lookup table (or its address table, where it has none), up to the
// zero entry that ends it, each within its section's data in the file; with names, every entry by name points at
// a hint and a name within the file, of at most binding::kMaxNameLength characters, and the
// names (with their hints) go to binding. Returns the count, or nothing with problem set.
std::optional<std::uint64_t> ReadThunks(const PeImage& pe, std::string_view dll, std::uint64_t tableRva,
                                        ModuleBinding* binding, ImportTotals& totals, std::string& problem) {
  const unsigned thunkSize = pe.Wide() ? 8 : 4;
  for (std::uint64_t count = 0;; ++count) {
    const auto low = pe.FieldAt(tableRva + count * thunkSize, 4);
    const auto high = pe.Wide() ? pe.FieldAt(tableRva + count * thunkSize + 4, 4) : std::optional<std::uint64_t>(0);
    if (!low || !high) {
      problem = "imports from " + Excerpt(dll) + " that run outside the file or its sections";
      return std::nullopt;
    }
    if (*low == 0 && *high == 0) {
      return count;
    }
    if (++totals.functions > kMaxImportedFunctions) {
      problem = "more than " + std::to_string(kMaxImportedFunctions) + " imported functions in all";
      return std::nullopt;
    }
    const bool byOrdinal = pe.Wide() ? (*high & 0x80000000U) != 0 : (*low & 0x80000000U) != 0;
    if (byOrdinal) {
      if (binding != nullptr) {
        problem = "a host function imported from " + Excerpt(dll) + " by number, not by name";
        return std::nullopt;
      }
      continue;
    }
    const auto hint = pe.FieldAt(*low, 2);
    const auto name = hint ? pe.TextAt(*low + 2) : std::nullopt;
    if (!name) {
      problem = "an import from " + Excerpt(dll) + " named outside the file";
      return std::nullopt;
    }
    if (name->size() > binding::kMaxNameLength) {
      problem = "an import from " + Excerpt(dll) + " whose name is longer than the " +
                std::to_string(binding::kMaxNameLength) + " characters a name may have";
      return std::nullopt;
    }
    if (binding != nullptr) {
      totals.nameBytes += name->size() + 1;
      if (totals.nameBytes > kMaxImportedNameBytes) {
        problem = "names of host functions of more than " + CountOf(kMaxImportedNameBytes, "byte", "bytes") + " in all";
        return std::nullopt;
      }
      binding->hostFunctions.emplace_back(*name);
      binding->hostFunctionHints.push_back(static_cast<std::uint32_t>(*hint));
    }
  }
}

// One DLL's lookup and address tables: both read whole, and of the same count.
bool CheckThunks(const PeImage& pe, std::string_view dll, std::uint64_t lookupRva, std::uint64_t addressRva,
                 ModuleBinding* binding, ImportTotals& totals, std::string& problem) {
  const auto named = ReadThunks(pe, dll, lookupRva != 0 ? lookupRva : addressRva, binding, totals, problem);
  if (!named) {
    return false;
  }
  if (lookupRva == 0) {
    return true;
  }
  // The address table is read no further than the lookup table's count and its end: one that
  // runs on is told from its first entry past that count, so that no table is read at length
  // for every descriptor that shares it.
  const unsigned thunkSize = pe.Wide() ? 8 : 4;
  for (std::uint64_t i = 0; i <= *named; ++i) {
    const auto low = pe.FieldAt(addressRva + i * thunkSize, 4);
    const auto high = pe.Wide() ? pe.FieldAt(addressRva + i * thunkSize + 4, 4) : std::optional<std::uint64_t>(0);
    if (!low || !high) {
      problem = "imports from " + Excerpt(dll) + " that run outside the file or its sections";
      return false;
    }
    const bool end = *low == 0 && *high == 0;
    if (end != (i == *named)) {
      problem = "imports from " + Excerpt(dll) + " with a lookup table of " + CountOf(*named, "entry", "entries") +
                " and an address table of " + (end ? std::to_string(i) : "more");
      return false;
    }
  }
  return true;
}

// The whole import table: every descriptor, DLL name, lookup and address table and import name
// within the file, the descriptors ended by the all-zero one. Functions imported from
// executables go to binding, and the name of every file imported from.
bool CheckImportTable(const PeImage& pe, ModuleBinding& binding, std::string& problem) {
  if (pe.ImportRva() == 0) {
    return true;
  }
  if (!pe.Locate(pe.ImportRva())) {
    problem = "an import table outside its sections";
    return false;
  }
  ImportTotals totals;
  for (std::uint64_t index = 0;; ++index) {
    if (index >= kMaxImportedDlls) {
      problem = "an import table of more than " + std::to_string(kMaxImportedDlls) + " DLLs";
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
    const auto dll = pe.TextAt(*nameRva, 260);  // a file name: MAX_PATH at most
    if (!dll || dll->empty() || dll->size() >= 260) {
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
    binding.importedFiles.emplace_back(*dll);
    if (!CheckThunks(pe, *dll, *lookupRva, *addressRva, fromExecutable ? &binding : nullptr, totals, problem)) {
      return false;
    }
  }
}

// The ".hostopt" entries by C++ name, the first of each, for a look-up per need.
using OptionalIndex = std::unordered_map<std::string, const std::string*>;

OptionalIndex IndexOptional(const ModuleBinding& binding) {
  OptionalIndex index;
  for (const OptionalHostFunction& optional : binding.optionalFunctions) {
    index.emplace(optional.name, &optional.instead);
  }
  return index;
}

// Whether the module lists need as optional (binding::QualifiedNameIs of an entry's name), and
// what it does instead.
bool IsOptional(const OptionalIndex& index, const binding::DecodedName& need, std::string* instead) {
  if (index.empty()) {
    return false;
  }
  std::string name;
  binding::StringSink sink(name);
  binding::WriteQualifiedName(need, sink);
  const auto found = index.find(name);
  if (found == index.end()) {
    return false;
  }
  if (instead != nullptr) {
    *instead = *found->second;
  }
  return true;
}

// The text every candidate export of need starts with, or a shorter start of it: up to the
// first '@' after the name's first character ("?SetSize@"), or the three characters of a
// special name ("??0"). binding::MatchNeed compares with exports that start with the need's
// first fragment, and an exact match starts with any start of the need.
std::string_view CandidateStart(std::string_view need) {
  if (need.substr(0, 2) == "??") {
    return need.substr(0, 3);
  }
  const std::size_t at = need.find('@', 1);
  return at == std::string_view::npos ? need : need.substr(0, at + 1);
}

// The exports in the order of their names' first kSortedLength bytes, indexed once, so that the
// exports starting with a text are found by a binary search.
class ExportIndex {
 public:
  static constexpr std::size_t kSortedLength = 64;

  explicit ExportIndex(const binding::ExportNames& exports) : exports_(exports), sorted_(exports.Count()) {
    for (std::size_t i = 0; i < sorted_.size(); ++i) {
      sorted_[i] = i;
    }
    std::stable_sort(sorted_.begin(), sorted_.end(), [this](std::size_t a, std::size_t b) { return Key(a) < Key(b); });
  }

  /// The exports whose names start with start, in export order.
  void StartingWith(std::string_view start, std::vector<std::size_t>& found) const {
    found.clear();
    const std::string_view key = start.substr(0, kSortedLength);
    const auto first = std::lower_bound(sorted_.begin(), sorted_.end(), key,
                                        [this](std::size_t index, std::string_view k) { return Key(index) < k; });
    for (auto at = first; at != sorted_.end() && Key(*at).substr(0, key.size()) == key; ++at) {
      const binding::TextView name = exports_.Name(*at);
      if (std::string_view(name.data, name.size).substr(0, start.size()) == start) {
        found.push_back(*at);
      }
    }
    std::sort(found.begin(), found.end());
  }

 private:
  std::string_view Key(std::size_t index) const {
    const binding::TextView name = exports_.Name(index);
    return std::string_view(name.data, name.size).substr(0, kSortedLength);
  }

  const binding::ExportNames& exports_;
  std::vector<std::size_t> sorted_;
};

// Some of a list of exports, by their indices there, in the indices' order.
class ExportSubset final : public binding::ExportNames {
 public:
  ExportSubset(const binding::ExportNames& all, const std::vector<std::size_t>& indices)
      : all_(all), indices_(indices) {}
  std::size_t Count() const override { return indices_.size(); }
  binding::TextView Name(std::size_t index) const override { return all_.Name(indices_[index]); }

 private:
  const binding::ExportNames& all_;
  const std::vector<std::size_t>& indices_;
};

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return lower;
}

// The file named fileName (any case) in folder, or an empty path.
std::filesystem::path FindIgnoringCase(const std::filesystem::path& folder, const std::string& fileName) {
  std::error_code error;
  std::filesystem::path exact = folder / fileName;
  if (std::filesystem::is_regular_file(exact, error)) {
    return exact;
  }
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (LowerCase(it->path().filename().string()) == fileName && it->is_regular_file(error)) {
      return it->path();
    }
  }
  return {};
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos;
}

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
  if (!ReadNeedSections(pe, binding, problem)) {
    return ModuleBinding{};
  }
  if (binding.bindsAtLoad) {
    if (!ReadOptionalSection(pe, binding, problem)) {
      return ModuleBinding{};
    }
    if (!imports.importedFrom.empty()) {
      problem = "host functions both in a .hostfns list and imported from " + imports.importedFrom;
      return ModuleBinding{};
    }
    binding.importedFiles = std::move(imports.importedFiles);
    return binding;
  }
  binding = std::move(imports);
  const bool gccNames = !binding.hostFunctions.empty() && binding.hostFunctions.front().rfind("_Z", 0) == 0;
  binding.abi = gccNames ? ModuleAbi::Gcc : ModuleAbi::Microsoft;
  return binding;
}

ExportTable ReadExportTable(std::string_view image, std::string& problem) {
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
  // The export directory: the ordinal base at 16, the number of functions at 20 and of names at
  // 24, the tables of the functions' addresses at 28, of the names at 32 and of their functions'
  // indices (16 bits each) at 36.
  const std::uint64_t directory = pe.ExportRva();
  const auto base = pe.FieldAt(directory + 16, 4);
  const auto functionCount = pe.FieldAt(directory + 20, 4);
  const auto nameCount = pe.FieldAt(directory + 24, 4);
  const auto functionsRva = pe.FieldAt(directory + 28, 4);
  const auto namesRva = pe.FieldAt(directory + 32, 4);
  const auto ordinalsRva = pe.FieldAt(directory + 36, 4);
  if (!base || !functionCount || !nameCount || !functionsRva || !namesRva || !ordinalsRva) {
    problem = "an export table that is not whole";
    return {};
  }
  const auto tableFits = [&pe](std::uint64_t count, std::uint64_t rva, unsigned width) {
    const auto table = count > 0 ? pe.Locate(rva) : std::nullopt;
    return count == 0 || (table && table->bytesLeft / width >= count);
  };
  if (!tableFits(*nameCount, *namesRva, 4)) {
    problem = "an export table whose names lie beyond its section";
    return {};
  }
  if (!tableFits(*nameCount, *ordinalsRva, 2) || !tableFits(*functionCount, *functionsRva, 4)) {
    problem = "an export table whose functions lie beyond its section";
    return {};
  }
  if (*nameCount > kMaxExportedNames || *functionCount > kMaxExportedNames) {
    problem = "an export table of more than " + std::to_string(kMaxExportedNames) + " names or functions";
    return {};
  }
  ExportTable table;
  table.ordinalBase = static_cast<std::uint32_t>(*base);
  table.names.reserve(*nameCount);
  table.functionOf.reserve(*nameCount);
  for (std::uint64_t i = 0; i < *nameCount; ++i) {
    const auto nameRva = pe.FieldAt(*namesRva + i * 4, 4);
    const auto name = nameRva ? pe.TextAt(*nameRva) : std::nullopt;
    if (!name) {
      problem = "an exported name outside the file";
      return {};
    }
    table.namesInOrder = table.namesInOrder && (table.names.empty() || ByteOrder(table.names.back(), *name) <= 0);
    table.names.push_back(*name);
    table.functionOf.push_back(static_cast<std::uint32_t>(*pe.FieldAt(*ordinalsRva + i * 2, 2)));
  }
  // A function whose address lies within the export directory is forwarded: the address is
  // that of its "DLL.name" text.
  table.hasAddress.reserve(*functionCount);
  table.forwarders.reserve(*functionCount);
  for (std::uint64_t i = 0; i < *functionCount; ++i) {
    const std::uint64_t rva = *pe.FieldAt(*functionsRva + i * 4, 4);
    table.hasAddress.push_back(rva != 0);
    const bool forwarded = rva >= directory && rva - directory < pe.ExportSize();
    const auto text = forwarded ? pe.TextAt(rva, 2 * binding::kMaxNameLength) : std::nullopt;
    if (forwarded && !text) {
      problem = "an export forwarded to a name outside the file";
      return {};
    }
    table.forwarders.push_back(forwarded ? *text : std::string_view());
  }
  return table;
}

LoaderResolver::Target LoaderResolver::Resolve(const ExportTable& table, std::string_view name,
                                               std::optional<std::uint32_t> hint) {
  Target target;
  target.problem = ResolveName(table, name, hint, 0, target);
  return target;
}

std::string LoaderResolver::ResolveName(const ExportTable& table, std::string_view name,
                                        std::optional<std::uint32_t> hint, unsigned depth, Target& target) {
  std::size_t index = binding::kNoExport;
  if (hint && *hint < table.names.size() && table.names[*hint] == name) {
    index = *hint;
  } else {
    index = binding::LoaderNameSearch(ExportNameViews(table.names), View(name));
  }
  if (index == binding::kNoExport) {
    return table.namesInOrder
               ? "no export named " + Excerpt(name)
               : "the export names are not in order, and Windows' loader's search for " + Excerpt(name) + " misses it";
  }
  target.finalName = std::string(name);
  return ResolveFunction(table, table.functionOf[index], depth, target);
}

std::string LoaderResolver::ResolveFunction(const ExportTable& table, std::uint32_t function, unsigned depth,
                                            Target& target) {
  if (function >= table.hasAddress.size()) {
    return "its export names no function of the table";
  }
  if (!table.hasAddress[function]) {
    return "its export has no address";
  }
  const std::string_view forwarder = table.forwarders[function];
  return forwarder.empty() ? "" : Follow(forwarder, depth + 1, target);
}

std::string LoaderResolver::Follow(std::string_view forwarder, unsigned depth, Target& target) {
  target.forwarder = std::string(forwarder);
  const std::string described = "forwarded to " + Excerpt(forwarder);
  if (depth > kMaxForwarderChain) {
    return described + ", one of more than " + std::to_string(kMaxForwarderChain) + " forwarders in a row";
  }
  // "DLL.name", "DLL.#ordinal": the DLL's name is all before the last '.', with ".dll" added
  // where it has no extension of its own (it never has: the last '.' ends it).
  const std::size_t dot = forwarder.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == forwarder.size()) {
    return described + ", which names no DLL and function";
  }
  const std::string fileName = LowerCase(forwarder.substr(0, dot)) + ".dll";
  if (!IsPlainFileName(fileName)) {
    return described + ", which names a DLL by a path, not a plain name";
  }
  const ReadDll& dll = Dll(fileName);
  if (!dll.problem.empty()) {
    target.unseen = dll.unseen;
    return described + ", and " + dll.problem;
  }
  const std::string_view function = forwarder.substr(dot + 1);
  std::string why;
  if (function[0] == '#') {
    std::uint64_t ordinal = 0;
    if (!ParseCount(function.substr(1), ordinal) || ordinal < dll.table.ordinalBase ||
        ordinal - dll.table.ordinalBase >= dll.table.hasAddress.size()) {
      return described + ", and " + fileName + " exports no function of that number";
    }
    const auto index = static_cast<std::uint32_t>(ordinal - dll.table.ordinalBase);
    // The function's name is the DLL's name table entry for it, if it has one.
    const std::uint32_t named = dll.nameOfFunction[index];
    target.finalName = named == kNoName ? std::nullopt : std::optional<std::string>(dll.table.names[named]);
    why = ResolveFunction(dll.table, index, depth, target);
  } else {
    why = ResolveName(dll.table, function, std::nullopt, depth, target);
  }
  return why.empty() || why.rfind("forwarded to ", 0) == 0 ? why : described + ", where " + why;
}

const LoaderResolver::ReadDll& LoaderResolver::Dll(const std::string& fileName) {
  const auto known = dlls_.find(fileName);
  if (known != dlls_.end()) {
    return known->second;
  }
  ReadDll& dll = dlls_[fileName];
  // No folder: none is searched (the module-file fuzzer, which reads no file).
  std::filesystem::path path = folder_.empty() ? std::filesystem::path() : FindIgnoringCase(folder_, fileName);
#if defined(_WIN32)
  if (path.empty() && !folder_.empty()) {
    wchar_t system[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
      path = FindIgnoringCase(std::filesystem::path(std::wstring(system, length)), fileName);
    }
  }
#endif
  if (path.empty()) {
    dll.problem = fileName + " is not beside the executable" +
#if defined(_WIN32)
                  " nor in the system's folder";
#else
                  " (the check does not read the system's DLLs on this host)";
    dll.unseen = true;
#endif
    return dll;
  }
  Result<std::string> read = ReadFileContents(path, kModuleFileLimit);
  std::string problem = read ? "" : read.error();
  dll.image = read ? std::move(*read) : "";
  if (problem.empty()) {
    dll.table = ReadExportTable(dll.image, problem);
  }
  dll.nameOfFunction.assign(dll.table.hasAddress.size(), kNoName);
  for (std::size_t i = dll.table.functionOf.size(); i-- > 0;) {
    const std::uint32_t function = dll.table.functionOf[i];
    if (function < dll.nameOfFunction.size()) {
      dll.nameOfFunction[function] = static_cast<std::uint32_t>(i);  // the first name wins, set last
    }
  }
  if (!problem.empty()) {
    dll.problem = Utf8Name(path) + " cannot be read: " + problem;
  }
  return dll;
}

const char* AbiName(ModuleAbi abi) { return abi == ModuleAbi::Gcc ? "GCC's C++ ABI" : "Microsoft's C++ ABI"; }

std::vector<NeedVerdict> CheckBinding(const ModuleBinding& binding, const binding::ExportNames& exports,
                                      std::string& problem) {
  problem.clear();
  // The decoding's room is large (binding/equivalence.h), so it is not kept on the stack.
  static thread_local binding::MatchWorkspace workspace;
  static thread_local binding::DecodedName need;
  const ExportIndex index(exports);
  const OptionalIndex optional = IndexOptional(binding);
  std::vector<std::size_t> candidates;
  std::uint64_t compared = 0;
  std::vector<NeedVerdict> verdicts;
  verdicts.reserve(binding.hostFunctions.size());
  for (const std::string& name : binding.hostFunctions) {
    NeedVerdict verdict;
    verdict.need = name;
    if (problem.empty()) {
      index.StartingWith(binding.bindsAtLoad ? CandidateStart(name) : std::string_view(name), candidates);
      compared += candidates.size();
      if (compared > kMaxComparedExports) {
        problem = "more exports to compare with the module's needs than the " + std::to_string(kMaxComparedExports) +
                  " the check takes in all";
      }
    }
    if (!problem.empty()) {
      verdict.text = "missing: " + problem;
      verdicts.push_back(std::move(verdict));
      continue;
    }
    const ExportSubset subset(exports, candidates);
    if (!binding.bindsAtLoad) {
      // The system's loader binds exact names and nothing else, in either ABI.
      std::size_t exported = binding::kNoExport;
      for (std::size_t i = 0; i < subset.Count() && exported == binding::kNoExport; ++i) {
        exported = subset.Name(i).size == name.size() ? candidates[i] : binding::kNoExport;
      }
      verdict.resolution =
          exported != binding::kNoExport ? binding::Resolution::Bound : binding::Resolution::Unbindable;
      verdict.exportIndex = exported;
      verdict.candidateCount = exported != binding::kNoExport ? 1 : 0;
      verdict.text = exported != binding::kNoExport ? "exact" : "missing: the host does not export it";
      verdicts.push_back(std::move(verdict));
      continue;
    }
    std::string text;
    binding::StringSink sink(text);
    const binding::Match match = binding::MatchNeed(View(name), subset, workspace);
    std::string instead;
    const bool decoded = binding::Decode(View(name), need) == binding::DecodeStatus::Decoded;
    verdict.kind =
        decoded ? binding::KindOfNeed(need, IsOptional(optional, need, &instead)) : binding::NeedKind::Required;
    verdict.resolution = binding::Resolve(verdict.kind, match, need);
    verdict.candidateCount = match.candidateCount;
    if (verdict.resolution == binding::Resolution::Bound) {
      verdict.exportIndex = candidates[match.exportIndex];
    }
    switch (verdict.resolution) {
      case binding::Resolution::OptionalAbsent:
        sink.Write("optional, absent: ");
        sink.Write(View(instead));
        break;
      case binding::Resolution::OwnDefault:
        sink.Write("default, absent: the module's own");
        break;
      default:
        binding::WriteVerdict(View(name), match, subset, workspace, sink);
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
    binding::TableProblem tableProblem;
    std::size_t from = 0;
    while (binding::NextTableProblem(exports, needs, from, workspace, tableProblem)) {
      NeedVerdict verdict;
      const binding::TextView exported = exports.Name(tableProblem.exportIndex);
      verdict.need.assign(exported.data, exported.size);
      verdict.resolution = binding::Resolution::Unbindable;
      verdict.hostTable = true;
      binding::StringSink sink(verdict.text);
      binding::WriteTableProblem(exports, tableProblem, workspace, sink);
      verdicts.push_back(std::move(verdict));
    }
  }
  return verdicts;
}

std::vector<NeedVerdict> CheckBinding(const ModuleBinding& binding, const binding::ExportNames& exports) {
  std::string problem;
  return CheckBinding(binding, exports, problem);
}

namespace {

// The verdict on a need whose export the loader resolves through forwarders to the export named
// finalName: that name against the need by the binding's own rules, as if the host exported it
// alone.
void JudgeForwardedExport(NeedVerdict& verdict, const ModuleBinding& binding, std::string_view ownName,
                          const LoaderResolver::Target& target) {
  const std::string forwarded = "its export is forwarded to " + Excerpt(target.forwarder);
  verdict.resolution = binding::Resolution::Unbindable;
  if (!target.finalName) {
    verdict.text = "missing: " + forwarded + ", forwarded by number to an export whose declaration no name shows";
    return;
  }
  ModuleBinding one;
  one.abi = binding.abi;
  one.bindsAtLoad = binding.bindsAtLoad;
  one.optionalFunctions = binding.optionalFunctions;
  one.hostFunctions = {verdict.need};
  const binding::ExportNameList finalExport(std::vector<std::string>{*target.finalName});
  const NeedVerdict judged = CheckBinding(one, finalExport).front();
  if (judged.resolution == binding::Resolution::Bound) {
    verdict.text = judged.text;
    if (*target.finalName != ownName) {
      verdict.text += ", through " + Excerpt(ownName) + ", " + forwarded.substr(std::string("its export is ").size());
    }
    verdict.resolution = binding::Resolution::Bound;
    return;
  }
  // The module's start-up finds the export by its own name and binds what the loader gives for
  // it, optional or a callback's default alike: another function, which it would call as this one.
  const std::string prefix = "missing: ";
  if (judged.candidateCount == 0) {
    verdict.text = prefix + forwarded + ", another function, which Windows' loader binds instead";
  } else {
    const std::string why = judged.text.rfind(prefix, 0) == 0 ? judged.text.substr(prefix.size()) : judged.text;
    verdict.text = prefix + forwarded + ", which Windows' loader binds instead: " + why;
  }
}

}  // namespace

void ApplyLoaderResolution(std::vector<NeedVerdict>& verdicts, const ModuleBinding& binding, const ExportTable& table,
                           LoaderResolver& resolver) {
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    NeedVerdict& verdict = verdicts[i];
    if (verdict.resolution != binding::Resolution::Bound || verdict.exportIndex >= table.names.size()) {
      continue;
    }
    // The module's start-up asks for the export's own name (GetProcAddress); the loader, for a
    // module it binds, for the import's, with its hint.
    const std::optional<std::uint32_t> hint = binding.bindsAtLoad || i >= binding.hostFunctionHints.size()
                                                  ? std::nullopt
                                                  : std::optional<std::uint32_t>(binding.hostFunctionHints[i]);
    const std::string_view ownName = table.names[verdict.exportIndex];
    const LoaderResolver::Target target = resolver.Resolve(table, ownName, hint);
    const std::string& why = target.problem;
    if (why.empty()) {
      if (!target.forwarder.empty()) {
        JudgeForwardedExport(verdict, binding, ownName, target);
      }
      continue;
    }
    if (target.unseen && verdict.kind == binding::NeedKind::Optional) {
      // Not to be taken as absent: on Windows the loader may well find that DLL and bind
      // whatever it holds.
      verdict.resolution = binding::Resolution::Unbindable;
      verdict.text = "missing: what Windows' loader binds for it cannot be known here (" + why + ")";
    } else if (verdict.kind == binding::NeedKind::Optional && binding.bindsAtLoad) {
      verdict.resolution = binding::Resolution::OptionalAbsent;
      verdict.text = "optional, absent: Windows' loader cannot resolve its export (" + why + ")";
    } else {
      verdict.resolution = binding::Resolution::Unbindable;
      verdict.text = "missing: Windows' loader cannot resolve its export (" + why + ")";
    }
  }
}

bool Loadable(const std::vector<NeedVerdict>& verdicts) {
  for (const NeedVerdict& verdict : verdicts) {
    if (verdict.resolution == binding::Resolution::Unbindable) {
      return false;
    }
  }
  return true;
}
