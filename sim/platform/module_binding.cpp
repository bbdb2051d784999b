#include "sim/platform/module_binding.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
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
#include "sim/platform/utf8_names.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using binding::View;

// A file's PE image as the binding reads it: its headers (binding/pe_headers.h), every table
// found through them by its relative address in the sections' data in the file.
class PeImage {
 public:
  explicit PeImage(std::string_view image)
      : image_(image), pe_(binding::ImageBytes(image.data(), image.size()), binding::PeForm::File) {}

  /// Whether the headers are whole, and the section table within the bounds.
  Status CheckHeaders() const {
    // The signature's place comes from the file: beyond its end there is no header.
    if (pe_.Fault() == binding::PeFault::NoDosHeader || !pe_.HasSignature()) {
      return Fail("no PE header");
    }
    if (pe_.Fault() == binding::PeFault::FileHeaderCut || !pe_.KnownMagic()) {
      return Fail("a PE header that is not whole");
    }
    if (pe_.SectionCount() > kMaxSections) {
      return Fail("a section table of more than " + std::to_string(kMaxSections) +
                  " sections, which Windows' loader refuses");
    }
    if (!pe_.SectionTableWhole()) {
      return Fail("a section table that is not whole");
    }
    return Ok();
  }

  /// Where rva lies in the file, if a section holds it in its data there (the file's end cuts a
  /// section's data short).
  std::optional<binding::PeSpan> Locate(std::uint64_t rva) const {
    binding::PeSpan span;
    return pe_.Locate(rva, span) ? std::optional(span) : std::nullopt;
  }

  /// The NUL-terminated text at rva, if it ends within its section's data in the file; read no
  /// further than most characters (a longer one is cut there).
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

  /// The field of width bytes at rva, if it lies within its section's data in the file.
  std::optional<std::uint64_t> FieldAt(std::uint64_t rva, unsigned width) const {
    const auto span = Locate(rva);
    if (!span || span->bytesLeft < width) {
      return std::nullopt;
    }
    return pe_.Bytes().Field(span->offset, width);
  }

  struct Section {
    binding::PeSection entry;
    std::string_view bytes;  ///< its data in the file, without the padding past its virtual size
  };
  /// The first section of that name, none where there is none; a problem where its bytes are
  /// not in the file.
  Result<std::optional<Section>> FindSection(std::string_view name) const {
    const std::size_t index = pe_.FindSection(View(name));
    if (index == binding::PeHeaders::kNoSection) {
      return std::optional<Section>();
    }
    const binding::PeSection entry = pe_.Section(index);
    const std::uint64_t size = std::min(entry.virtualSize, entry.rawSize);
    if (!pe_.Bytes().Within(entry.rawAt, size)) {
      return Fail("a " + std::string(name) + " section beyond the end of the file");
    }
    return std::optional(Section{entry, image_.substr(entry.rawAt, size)});
  }

  /// Data directory index's address and size; 0 where the header has none.
  std::pair<std::uint32_t, std::uint32_t> Directory(std::uint32_t index) const {
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    static_cast<void>(pe_.Directory(index, address, size));
    return {address, size};
  }
  bool Wide() const { return pe_.Wide(); }

 private:
  std::string_view image_;
  binding::PeHeaders pe_;
};

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return lower;
}

bool EndsWithExe(std::string_view name) {
  return name.size() >= 4 && EqualIgnoringCase(name.substr(name.size() - 4), ".exe");
}

// A section's bytes as the system's loader maps them: its data in the file, then zeros up to its
// virtual size. Kept in room when the file holds less than that. An empty view where the file
// holds no section of that name; a problem where its bytes are not in the file, or it is larger
// than most where larger ones are refused; otherwise its first most bytes only.
Result<binding::TextView> MappedSection(const PeImage& pe, std::string_view name, std::size_t most, bool refuseLarger,
                                        std::string& room) {
  const Result<std::optional<PeImage::Section>> found = pe.FindSection(name);
  if (!found) {
    return found.problem();
  }
  if (!*found) {
    return binding::TextView{};
  }
  const auto [entry, bytes] = **found;
  if (entry.virtualSize > most && refuseLarger) {
    return Fail("a " + std::string(name) + " section of " + CountOf(entry.virtualSize, "byte", "bytes") +
                ", more than the " + std::to_string(most) + " it may have");
  }
  const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(entry.virtualSize, most));
  if (size <= bytes.size()) {
    return binding::TextView{bytes.data(), size};
  }
  room.assign(bytes);
  room.resize(size, '\0');
  return View(room);
}

// The module's ".hostfns" list, checked whole and against its ".hostcnt" count as its start-up
// checks them (binding/module_lists.h). Nothing where it has neither section.
Status ReadNeedSections(const PeImage& pe, ModuleBinding& binding) {
  std::string listRoom;
  std::string countRoom;
  // Of ".hostcnt" only the count counts (and whether it has 4 bytes), as in the start-up.
  const Result<binding::TextView> names = MappedSection(pe, ".hostfns", binding::kMaxNeedListBytes, true, listRoom);
  if (!names) {
    return names.problem();
  }
  const Result<binding::TextView> count = MappedSection(pe, ".hostcnt", 4, false, countRoom);
  if (!count) {
    return count.problem();
  }
  binding::NeedList list;
  std::size_t index = 0;
  const binding::ListProblem listProblem = binding::ReadBuiltNeedList(*names, *count, list, index);
  if (listProblem != binding::ListProblem::None) {
    const bool missingSection =
        listProblem == binding::ListProblem::NoList || listProblem == binding::ListProblem::NoBuiltCount;
    std::string problem =
        std::string(missingSection ? "" : "a .hostfns section with ") + binding::DescribeListProblem(listProblem);
    if (listProblem == binding::ListProblem::EmptyName || listProblem == binding::ListProblem::Unterminated) {
      problem += " (at name " + std::to_string(index + 1) + ")";
    }
    return Fail(std::move(problem));
  }
  if (names->data == nullptr) {
    return Ok();
  }
  std::size_t cursor = 0;
  binding.hostFunctions.reserve(list.count);
  for (std::size_t i = 0; i < list.count; ++i) {
    const binding::TextView name = binding::NextNeed(list, cursor);
    binding.hostFunctions.emplace_back(name.data, name.size);
  }
  binding.abi = ModuleAbi::Microsoft;
  binding.bindsAtLoad = true;
  return Ok();
}

// The module's ".hostopt" list of optional host functions, if it has one.
Status ReadOptionalSection(const PeImage& pe, ModuleBinding& binding) {
  const Result<std::optional<PeImage::Section>> found = pe.FindSection(".hostopt");
  if (!found) {
    return found.problem();
  }
  if (!*found) {
    return Ok();
  }
  std::size_t cursor = 0;
  binding::TextView name;
  binding::TextView instead;
  binding::ListProblem listProblem = binding::ListProblem::None;
  while (binding::NextOptional(View((*found)->bytes), cursor, name, instead, listProblem)) {
    binding.optionalFunctions.push_back(
        OptionalHostFunction{std::string(name.data, name.size), std::string(instead.data, instead.size)});
  }
  if (listProblem != binding::ListProblem::None) {
    return Fail("a .hostopt section with an entry that is not whole");
  }
  return Ok();
}

// What the import table holds in all so far, against the bounds.
struct ImportTotals {
  std::uint64_t functions = 0;
  std::uint64_t nameBytes = 0;
};

// Entry index of the lookup or address table of dll at tableRva (4 bytes, or 8 in a 64-bit
// image), if it lies within its section's data in the file.
Result<std::uint64_t> ThunkAt(const PeImage& pe, std::string_view dll, std::uint64_t tableRva, std::uint64_t index) {
  const unsigned thunkSize = pe.Wide() ? 8 : 4;
  const auto low = pe.FieldAt(tableRva + index * thunkSize, 4);
  const auto high = pe.Wide() ? pe.FieldAt(tableRva + index * thunkSize + 4, 4) : std::optional<std::uint64_t>(0);
  if (!low || !high) {
    return Fail("imports from " + Excerpt(dll) + " that run outside the file or its sections");
  }
  return *high << 32 | *low;
}

// The entries of a DLL's lookup table (or its address table, where it has none), up to the zero
// entry that ends it, each within its section's data in the file; with names, every entry by
// name points at a hint and a name within the file, of at most binding::kMaxNameLength
// characters, and the names (with their hints) go to binding. Returns the count.
Result<std::uint64_t> ReadThunks(const PeImage& pe, std::string_view dll, std::uint64_t tableRva,
                                 ModuleBinding* binding, ImportTotals& totals) {
  for (std::uint64_t count = 0;; ++count) {
    const Result<std::uint64_t> thunk = ThunkAt(pe, dll, tableRva, count);
    if (!thunk) {
      return thunk.problem();
    }
    if (*thunk == 0) {
      return count;
    }
    if (++totals.functions > kMaxImportedFunctions) {
      return Fail("more than " + std::to_string(kMaxImportedFunctions) + " imported functions in all");
    }
    // The top bit marks an import by number; else the low 32 bits are the address of its hint and name.
    if ((*thunk >> (pe.Wide() ? 63 : 31) & 1) != 0) {
      if (binding != nullptr) {
        return Fail("a host function imported from " + Excerpt(dll) + " by number, not by name");
      }
      continue;
    }
    const std::uint64_t hintRva = *thunk & 0xFFFFFFFFU;
    const auto hint = pe.FieldAt(hintRva, 2);
    const auto name = hint ? pe.TextAt(hintRva + 2) : std::nullopt;
    if (!name) {
      return Fail("an import from " + Excerpt(dll) + " named outside the file");
    }
    if (name->size() > binding::kMaxNameLength) {
      return Fail("an import from " + Excerpt(dll) + " whose name is longer than the " +
                  std::to_string(binding::kMaxNameLength) + " characters a name may have");
    }
    if (binding != nullptr) {
      totals.nameBytes += name->size() + 1;
      if (totals.nameBytes > kMaxImportedNameBytes) {
        return Fail("names of host functions of more than " + CountOf(kMaxImportedNameBytes, "byte", "bytes") +
                    " in all");
      }
      binding->hostFunctions.emplace_back(*name);
      binding->hostFunctionHints.push_back(static_cast<std::uint32_t>(*hint));
    }
  }
}

// One DLL's lookup and address tables: both read whole, and of the same count.
Status CheckThunks(const PeImage& pe, std::string_view dll, std::uint64_t lookupRva, std::uint64_t addressRva,
                   ModuleBinding* binding, ImportTotals& totals) {
  const Result<std::uint64_t> named = ReadThunks(pe, dll, lookupRva != 0 ? lookupRva : addressRva, binding, totals);
  if (!named) {
    return named.problem();
  }
  if (lookupRva == 0) {
    return Ok();
  }
  // The address table is read no further than the lookup table's count and its end: one that
  // runs on is told from its first entry past that count, so that no table is read at length
  // for every descriptor that shares it.
  for (std::uint64_t i = 0; i <= *named; ++i) {
    const Result<std::uint64_t> thunk = ThunkAt(pe, dll, addressRva, i);
    if (!thunk) {
      return thunk.problem();
    }
    const bool end = *thunk == 0;
    if (end != (i == *named)) {
      return Fail("imports from " + Excerpt(dll) + " with a lookup table of " + CountOf(*named, "entry", "entries") +
                  " and an address table of " + (end ? std::to_string(i) : "more"));
    }
  }
  return Ok();
}

// The whole import table: every descriptor, DLL name, lookup and address table and import name
// within the file, the descriptors ended by the all-zero one. Functions imported from
// executables go to binding, and the name of every file imported from.
Status CheckImportTable(const PeImage& pe, ModuleBinding& binding) {
  const std::uint32_t importRva = pe.Directory(1).first;
  if (importRva == 0) {
    return Ok();
  }
  if (!pe.Locate(importRva)) {
    return Fail("an import table outside its sections");
  }
  ImportTotals totals;
  for (std::uint64_t index = 0;; ++index) {
    if (index >= kMaxImportedDlls) {
      return Fail("an import table of more than " + std::to_string(kMaxImportedDlls) + " DLLs");
    }
    const std::uint64_t descriptor = importRva + index * 20;
    const auto lookupRva = pe.FieldAt(descriptor, 4);
    const auto timeStamp = pe.FieldAt(descriptor + 4, 4);
    const auto forwarder = pe.FieldAt(descriptor + 8, 4);
    const auto nameRva = pe.FieldAt(descriptor + 12, 4);
    const auto addressRva = pe.FieldAt(descriptor + 16, 4);
    if (!lookupRva || !timeStamp || !forwarder || !nameRva || !addressRva) {
      return Fail("an import table that is not whole");
    }
    if (*lookupRva == 0 && *timeStamp == 0 && *forwarder == 0 && *nameRva == 0 && *addressRva == 0) {
      return Ok();  // the all-zero entry that ends the table
    }
    const auto dll = pe.TextAt(*nameRva, 260);  // a file name: MAX_PATH at most
    if (!dll || dll->empty() || dll->size() >= 260) {
      return Fail("an import table naming a DLL outside the file");
    }
    if (*addressRva == 0) {
      return Fail("an import table without an address table for " + Excerpt(*dll));
    }
    const bool fromExecutable = EndsWithExe(*dll);
    if (fromExecutable) {
      if (!binding.importedFrom.empty() && binding.importedFrom != *dll) {
        return Fail("host functions imported from two executables, " + Excerpt(binding.importedFrom) + " and " +
                    Excerpt(*dll));
      }
      binding.importedFrom = std::string(*dll);
    }
    binding.importedFiles.emplace_back(*dll);
    if (Status thunks = CheckThunks(pe, *dll, *lookupRva, *addressRva, fromExecutable ? &binding : nullptr, totals);
        !thunks) {
      return thunks;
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
bool IsOptional(const OptionalIndex& index, const binding::DecodedName& need, std::string& instead) {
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
  instead = *found->second;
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
    std::iota(sorted_.begin(), sorted_.end(), std::size_t{0});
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

// The file named fileName (any case) in folder, or an empty path.
std::filesystem::path FindIgnoringCase(const std::filesystem::path& folder, const std::string& fileName) {
  std::error_code error;
  std::filesystem::path exact = folder / fileName;
  if (std::filesystem::is_regular_file(exact, error)) {
    return exact;
  }
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (EqualIgnoringCase(it->path().filename().string(), fileName) && it->is_regular_file(error)) {
      return it->path();
    }
  }
  return {};
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos;
}

Result<ModuleBinding> ReadModuleBinding(std::string_view image) {
  ModuleBinding binding;
  if (image.substr(0, 2) != "MZ") {
    return binding;  // an ELF image: the platform's loader binds it
  }
  const PeImage pe(image);
  if (Status headers = pe.CheckHeaders(); !headers) {
    return headers.problem();
  }
  // The import table is read in either case: the system's loader reads it before anything of
  // the module runs, and a damaged one brings down the process that loads it.
  ModuleBinding imports;
  if (Status read = CheckImportTable(pe, imports); !read) {
    return read.problem();
  }
  if (Status read = ReadNeedSections(pe, binding); !read) {
    return read.problem();
  }
  if (binding.bindsAtLoad) {
    if (Status read = ReadOptionalSection(pe, binding); !read) {
      return read.problem();
    }
    if (!imports.importedFrom.empty()) {
      return Fail("host functions both in a .hostfns list and imported from " + imports.importedFrom);
    }
    binding.importedFiles = std::move(imports.importedFiles);
    return binding;
  }
  binding = std::move(imports);
  const bool gccNames = !binding.hostFunctions.empty() && binding.hostFunctions.front().rfind("_Z", 0) == 0;
  binding.abi = gccNames ? ModuleAbi::Gcc : ModuleAbi::Microsoft;
  return binding;
}

Result<ExportTable> ReadExportTable(std::string_view image) {
  if (image.substr(0, 2) != "MZ") {
    return Fail("not a PE image");
  }
  const PeImage pe(image);
  if (Status headers = pe.CheckHeaders(); !headers) {
    return headers.problem();
  }
  if (pe.Wide()) {
    return Fail("a 64-bit PE image, where the simulator and its modules are 32-bit");
  }
  const auto [directory, directorySize] = pe.Directory(0);
  if (directory == 0) {
    return Fail("no export table");
  }
  // The export directory: the ordinal base at 16, the number of functions at 20 and of names at
  // 24, the tables of the functions' addresses at 28, of the names at 32 and of their functions'
  // indices (16 bits each) at 36.
  const auto base = pe.FieldAt(directory + 16, 4);
  const auto functionCount = pe.FieldAt(directory + 20, 4);
  const auto nameCount = pe.FieldAt(directory + 24, 4);
  const auto functionsRva = pe.FieldAt(directory + 28, 4);
  const auto namesRva = pe.FieldAt(directory + 32, 4);
  const auto ordinalsRva = pe.FieldAt(directory + 36, 4);
  if (!base || !functionCount || !nameCount || !functionsRva || !namesRva || !ordinalsRva) {
    return Fail("an export table that is not whole");
  }
  const auto tableFits = [&pe](std::uint64_t count, std::uint64_t rva, unsigned width) {
    const auto table = count > 0 ? pe.Locate(rva) : std::nullopt;
    return count == 0 || (table && table->bytesLeft / width >= count);
  };
  if (!tableFits(*nameCount, *namesRva, 4)) {
    return Fail("an export table whose names lie beyond its section");
  }
  if (!tableFits(*nameCount, *ordinalsRva, 2) || !tableFits(*functionCount, *functionsRva, 4)) {
    return Fail("an export table whose functions lie beyond its section");
  }
  if (*nameCount > kMaxExportedNames || *functionCount > kMaxExportedNames) {
    return Fail("an export table of more than " + std::to_string(kMaxExportedNames) + " names or functions");
  }
  ExportTable table;
  table.ordinalBase = static_cast<std::uint32_t>(*base);
  table.names.reserve(*nameCount);
  table.functionOf.reserve(*nameCount);
  for (std::uint64_t i = 0; i < *nameCount; ++i) {
    const auto nameRva = pe.FieldAt(*namesRva + i * 4, 4);
    const auto name = nameRva ? pe.TextAt(*nameRva) : std::nullopt;
    if (!name) {
      return Fail("an exported name outside the file");
    }
    // Windows' loader compares names byte by byte, as unsigned characters: as
    // char_traits<char>::compare does.
    table.namesInOrder = table.namesInOrder && (table.names.empty() || table.names.back().compare(*name) <= 0);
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
    const bool forwarded = rva >= directory && rva - directory < directorySize;
    const auto text = forwarded ? pe.TextAt(rva, 2 * binding::kMaxNameLength) : std::nullopt;
    if (forwarded && !text) {
      return Fail("an export forwarded to a name outside the file");
    }
    table.forwarders.push_back(forwarded ? *text : std::string_view());
  }
  return table;
}

LoaderResolver::Target LoaderResolver::Resolve(const ExportTable& table, std::string_view name,
                                               std::optional<std::uint32_t> hint) {
  Target target;
  target.resolved = ResolveName(table, name, hint, 0, target);
  return target;
}

Status LoaderResolver::ResolveName(const ExportTable& table, std::string_view name, std::optional<std::uint32_t> hint,
                                   unsigned depth, Target& target) {
  std::size_t index = binding::kNoExport;
  if (hint && *hint < table.names.size() && table.names[*hint] == name) {
    index = *hint;
  } else {
    index = binding::LoaderNameSearch(ExportNameViews(table.names), View(name));
  }
  if (index == binding::kNoExport) {
    return Fail(table.namesInOrder ? "no export named " + Excerpt(name)
                                   : "the export names are not in order, and Windows' loader's search for " +
                                         Excerpt(name) + " misses it");
  }
  target.finalName = std::string(name);
  return ResolveFunction(table, table.functionOf[index], depth, target);
}

Status LoaderResolver::ResolveFunction(const ExportTable& table, std::uint32_t function, unsigned depth,
                                       Target& target) {
  if (function >= table.hasAddress.size()) {
    return Fail("its export names no function of the table");
  }
  if (!table.hasAddress[function]) {
    return Fail("its export has no address");
  }
  const std::string_view forwarder = table.forwarders[function];
  return forwarder.empty() ? Ok() : Follow(forwarder, depth + 1, target);
}

Status LoaderResolver::Follow(std::string_view forwarder, unsigned depth, Target& target) {
  target.forwarder = std::string(forwarder);
  const std::string described = "forwarded to " + Excerpt(forwarder);
  if (depth > kMaxForwarderChain) {
    return Fail(described + ", one of more than " + std::to_string(kMaxForwarderChain) + " forwarders in a row");
  }
  // "DLL.name", "DLL.#ordinal": the DLL's name is all before the last '.', with ".dll" added
  // where it has no extension of its own (it never has: the last '.' ends it).
  const std::size_t dot = forwarder.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == forwarder.size()) {
    return Fail(described + ", which names no DLL and function");
  }
  const std::string fileName = LowerCase(forwarder.substr(0, dot)) + ".dll";
  if (!IsPlainFileName(fileName)) {
    return Fail(described + ", which names a DLL by a path, not a plain name");
  }
  const ReadDll& dll = Dll(fileName);
  if (!dll.readable) {
    target.unseen = dll.unseen;
    return Fail(described + ", and " + dll.readable.error());
  }
  const std::string_view function = forwarder.substr(dot + 1);
  Status why;
  if (function[0] == '#') {
    const Result<std::uint64_t> ordinal = ParseCount(function.substr(1));
    if (!ordinal || *ordinal < dll.table.ordinalBase ||
        *ordinal - dll.table.ordinalBase >= dll.table.hasAddress.size()) {
      return Fail(described + ", and " + fileName + " exports no function of that number");
    }
    const auto index = static_cast<std::uint32_t>(*ordinal - dll.table.ordinalBase);
    // The function's name is the DLL's name table entry for it, if it has one.
    const std::uint32_t named = dll.nameOfFunction[index];
    target.finalName = named == kNoName ? std::nullopt : std::optional<std::string>(dll.table.names[named]);
    why = ResolveFunction(dll.table, index, depth, target);
  } else {
    why = ResolveName(dll.table, function, std::nullopt, depth, target);
  }
  return why || why.error().rfind("forwarded to ", 0) == 0 ? why : Fail(described + ", where " + why.error());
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
    dll.readable = Fail(fileName + " is not beside the executable" +
#if defined(_WIN32)
                        " nor in the system's folder");
#else
                        " (the check does not read the system's DLLs on this host)");
    dll.unseen = true;
#endif
    return dll;
  }
  Result<std::string> read = ReadFileContents(path, kModuleFileLimit);
  if (!read) {
    dll.readable = Fail(Utf8Name(path) + " cannot be read: " + read.error());
    return dll;
  }
  // The table's views are into the image where it is kept.
  dll.image = std::move(*read);
  Result<ExportTable> table = ReadExportTable(dll.image);
  if (!table) {
    dll.readable = Fail(Utf8Name(path) + " cannot be read: " + table.error());
    return dll;
  }
  dll.table = std::move(*table);
  dll.nameOfFunction.assign(dll.table.hasAddress.size(), kNoName);
  for (std::size_t i = dll.table.functionOf.size(); i-- > 0;) {
    const std::uint32_t function = dll.table.functionOf[i];
    if (function < dll.nameOfFunction.size()) {
      dll.nameOfFunction[function] = static_cast<std::uint32_t>(i);  // the first name wins, set last
    }
  }
  return dll;
}

const char* AbiName(ModuleAbi abi) { return abi == ModuleAbi::Gcc ? "GCC's C++ ABI" : "Microsoft's C++ ABI"; }

namespace {

// Each need's verdict, and the bound the exports compared passed, if they did: the needs not
// yet compared then are missing, saying so.
struct Verdicts {
  std::vector<NeedVerdict> verdicts;
  Status withinBound;
};

Verdicts JudgeNeeds(const ModuleBinding& binding, const binding::ExportNames& exports) {
  Verdicts judged;
  std::vector<NeedVerdict>& verdicts = judged.verdicts;
  // The decoding's room is large (binding/equivalence.h), so it is not kept on the stack.
  static thread_local binding::MatchWorkspace workspace;
  static thread_local binding::DecodedName need;
  const ExportIndex index(exports);
  const OptionalIndex optional = IndexOptional(binding);
  std::vector<std::size_t> candidates;
  std::uint64_t compared = 0;
  verdicts.reserve(binding.hostFunctions.size());
  for (const std::string& name : binding.hostFunctions) {
    NeedVerdict verdict;
    verdict.need = name;
    if (judged.withinBound) {
      index.StartingWith(binding.bindsAtLoad ? CandidateStart(name) : std::string_view(name), candidates);
      compared += candidates.size();
      if (compared > kMaxComparedExports) {
        judged.withinBound = Fail("more exports to compare with the module's needs than the " +
                                  std::to_string(kMaxComparedExports) + " the check takes in all");
      }
    }
    if (!judged.withinBound) {
      verdict.text = "missing: " + judged.withinBound.error();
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
        decoded ? binding::KindOfNeed(need, IsOptional(optional, need, instead)) : binding::NeedKind::Required;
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
  return judged;
}

}  // namespace

std::vector<NeedVerdict> CheckBinding(const ModuleBinding& binding, const binding::ExportNames& exports) {
  return JudgeNeeds(binding, exports).verdicts;
}

Result<std::vector<NeedVerdict>> CheckBindingAgainstFile(const ModuleBinding& binding,
                                                         const binding::ExportNames& exports) {
  Verdicts judged = JudgeNeeds(binding, exports);
  if (!judged.withinBound) {
    return judged.withinBound.problem();
  }
  return std::move(judged.verdicts);
}

namespace {

// The verdict on a need whose export the loader resolves through forwarders to the export named
// finalName: that name against the need by the binding's own rules, as if the host exported it
// alone.
void JudgeForwardedExport(NeedVerdict& verdict, const ModuleBinding& binding, std::string_view ownName,
                          const LoaderResolver::Target& target) {
  const std::string forwardedTo = "forwarded to " + Excerpt(target.forwarder);
  const std::string forwarded = "its export is " + forwardedTo;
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
      verdict.text += ", through " + Excerpt(ownName) + ", " + forwardedTo;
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
    if (target.resolved) {
      if (!target.forwarder.empty()) {
        JudgeForwardedExport(verdict, binding, ownName, target);
      }
      continue;
    }
    const std::string& why = target.resolved.error();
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
  return std::none_of(verdicts.begin(), verdicts.end(),
                      [](const NeedVerdict& verdict) { return verdict.resolution == binding::Resolution::Unbindable; });
}
