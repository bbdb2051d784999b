#include "sim/app/binding_check.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <new>
#include <string_view>
#include <vector>

#include "binding/equivalence.h"
#include "binding/hosted.h"
#include "binding/loaded_exports.h"
#include "sim/base/diagnostics.h"
#include "sim/base/number_format.h"
#include "sim/base/text_fields.h"
#include "sim/platform/file_contents.h"
#include "sim/platform/module_binding.h"
#include "sim/platform/module_file_check.h"
#include "sim/platform/utf8_names.h"

namespace {

// Reads path, a whole 32-bit PE image, into image, and its export table into exports; where it
// cannot be checked, the problem names it. One without an export table is refused, unless
// noExportTable is given, which then holds that line.
Status ReadImage(const std::string& path, std::string& image, ExportTable& exports,
                 std::string* noExportTable = nullptr) {
  Result<std::string> read = ReadFileContents(PathFromUtf8(path), kModuleFileLimit);
  if (!read) {
    return Fail(path + ": cannot read it: " + read.error());
  }
  image = std::move(*read);
  if (image.substr(0, 4) ==
      "\x7f"
      "ELF") {
    return Fail(path + ": an ELF file, for Linux; the check is of a Windows module against a Windows executable");
  }
  if (image.substr(0, 2) != "MZ") {
    return Fail(path + ": not a PE image (a Windows executable or DLL)");
  }
  if (Status whole = CheckModuleImage(image); !whole) {
    return Fail(path + ": " + whole.error() + " (" + CountOf(image.size(), "byte", "bytes") +
                "): not a whole PE image");
  }
  for (const auto check : {CheckPeLayout, CheckPeMachine}) {
    if (Status loadable = check(image); !loadable) {
      return Fail(path + ": " + loadable.error());
    }
  }
  Result<ExportTable> table = ReadExportTable(image);
  if (table) {
    exports = std::move(*table);
    return Ok();
  }
  if (table.error() == "no export table" && noExportTable != nullptr) {
    *noExportTable = path + ": " + table.error();
    return Ok();
  }
  return Fail(path + ": " + table.error());
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The need's function as C++ writes it ("VESSEL::SetSize"), or its decorated name where that
// cannot be read.
std::string FunctionName(const std::string& need) {
  static thread_local binding::DecodedName decoded;
  if (binding::Decode(binding::View(need), decoded) != binding::DecodeStatus::Decoded) {
    return need;
  }
  std::string name;
  binding::StringSink sink(name);
  binding::WriteQualifiedName(decoded, sink);
  return name;
}

// The DLL beside the executable that provides the module's host functions, as the module's
// start-up finds it (module/msvc/host_binding.cpp): the executable itself if it has a
// candidate for the first function the module requires; else the first file it imports from
// that lies beside it and has one. Its path, or empty for the executable.
std::filesystem::path FolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

std::string HostProvider(const std::string& executablePath, const std::string& executableImage,
                         const ModuleBinding& module, const std::vector<NeedVerdict>& verdicts) {
  // The first need that decodes and is neither optional nor a default callback, as the start-up
  // takes it (a need that cannot be read is passed over there).
  static thread_local binding::DecodedName decoded;
  const auto firstRequired = std::find_if(verdicts.begin(), verdicts.end(), [](const NeedVerdict& verdict) {
    return verdict.kind == binding::NeedKind::Required &&
           binding::Decode(binding::View(verdict.need), decoded) == binding::DecodeStatus::Decoded;
  });
  if (!module.bindsAtLoad || firstRequired == verdicts.end() || firstRequired->candidateCount > 0) {
    return "";
  }
  const Result<ModuleBinding> host = ReadModuleBinding(executableImage);
  if (!host) {
    return "";
  }
  const std::filesystem::path folder = FolderOf(executablePath);
  ModuleBinding first;
  first.bindsAtLoad = true;
  first.hostFunctions = {firstRequired->need};
  for (const std::string& file : host->importedFiles) {
    if (!IsPlainFileName(file)) {
      continue;
    }
    // Whatever is no ordinary file there (a folder, a pipe) reads as none.
    const Result<std::string> image = ReadFileContents(folder / file, kModuleFileLimit);
    if (!image) {
      continue;
    }
    const Result<ExportTable> table = ReadExportTable(*image);
    if (!table) {
      continue;
    }
    const Result<std::vector<NeedVerdict>> verdict = CheckBindingAgainstFile(first, ExportNameViews(table->names));
    if (verdict && !verdict->empty() && verdict->front().candidateCount > 0) {
      return Utf8Name(folder / file);
    }
  }
  return "";
}

// The plain names the host looks up in a vessel module after loading it
// (simulator_api/module_exports.h); a file that lacks one is no vessel module the host can use.
constexpr const char* kVesselModuleExports[] = {"InitModule", "ExitModule", "GetModuleVersion",
                                                "ModuleDate", "ovcInit",    "ovcExit"};

// The line that names the plain names of a vessel module that exports lacks, as the host's
// own load names the first it misses ("the module exports no ovcInit"); empty when it has all.
std::string LackedModuleExports(const std::string& modulePath, const ExportTable& exports) {
  std::string lacked;
  std::size_t count = 0;
  for (const char* name : kVesselModuleExports) {
    // Found as the host's loader finds it (GetProcAddress): by its binary search of the names.
    if (binding::LoaderNameSearch(ExportNameViews(exports.names), binding::View(name)) == binding::kNoExport) {
      lacked += std::string(lacked.empty() ? "" : ", ") + name;
      ++count;
    }
  }
  if (count == 0) {
    return "";
  }
  return modulePath + ": the module exports no " + lacked +
         " (a vessel module exports InitModule, ExitModule, GetModuleVersion, ModuleDate, ovcInit and ovcExit): " +
         (count == std::size(kVesselModuleExports) ? "not a vessel module" : "the host cannot use it");
}

BindingVerdict CheckFiles(const std::string& modulePath, const std::string& executablePath, std::ostream& out,
                          std::ostream& errors) {
  std::string moduleImage;
  std::string executableImage;
  ExportTable moduleExports;
  ExportTable executableExports;
  std::string noExportTable;
  for (const Status& read : {ReadImage(modulePath, moduleImage, moduleExports),
                             ReadImage(executablePath, executableImage, executableExports, &noExportTable)}) {
    if (!read) {
      errors << MessageLine("corvane-sim: error: ", read.error()) << '\n';
      return BindingVerdict::Unreadable;
    }
  }
  if (const Status dll = CheckPeModule(moduleImage); !dll) {
    errors << MessageLine("corvane-sim: error: ", modulePath + ": " + dll.error()) << '\n';
    return BindingVerdict::Unreadable;
  }
  const Result<ModuleBinding> read = ReadModuleBinding(moduleImage);
  if (!read) {
    errors << MessageLine("corvane-sim: error: ", modulePath + ": " + read.error()) << '\n';
    return BindingVerdict::Unreadable;
  }
  const ModuleBinding& module = *read;

  const std::string lacked = LackedModuleExports(modulePath, moduleExports);
  std::string providerPath = executablePath;
  std::string providerImage;
  ExportTable providerExports;
  Result<std::vector<NeedVerdict>> judged = CheckBindingAgainstFile(module, ExportNameViews(executableExports.names));
  const std::string dll = judged ? HostProvider(executablePath, executableImage, module, *judged) : "";
  if (!dll.empty()) {
    // The host functions come from a DLL beside the executable: the check is against its exports.
    providerPath = dll;
    if (const Status readable = ReadImage(dll, providerImage, providerExports); !readable) {
      errors << MessageLine("corvane-sim: error: ", readable.error()) << '\n';
      return BindingVerdict::Unreadable;
    }
    out << MessageLine("", "host functions from " + FileName(dll) + ", beside the executable") << '\n';
    judged = CheckBindingAgainstFile(module, ExportNameViews(providerExports.names));
  }
  if (dll.empty() && !noExportTable.empty()) {
    errors << MessageLine("corvane-sim: error: ", noExportTable) << '\n';  // and no DLL beside it provides them
    return BindingVerdict::Unreadable;
  }
  if (!judged) {
    errors << MessageLine("corvane-sim: error: ", providerPath + ": " + judged.error()) << '\n';
    return BindingVerdict::Unreadable;
  }
  std::vector<NeedVerdict>& verdicts = *judged;
  LoaderResolver resolver(FolderOf(executablePath));
  ApplyLoaderResolution(verdicts, module, dll.empty() ? executableExports : providerExports, resolver);
  bool loadable = Loadable(verdicts);
  // A module bound by name to one executable, as one linked against its import library is,
  // loads into that executable only, whatever the other exports.
  const bool otherExecutable =
      !module.importedFrom.empty() && !EqualIgnoringCase(module.importedFrom, FileName(executablePath));
  loadable = loadable && !otherExecutable && lacked.empty();
  if (!lacked.empty()) {
    out << MessageLine("", lacked) << '\n';
  }
  for (const NeedVerdict& verdict : verdicts) {
    const std::string outcome = otherExecutable ? "missing: the module imports it by name from " + module.importedFrom +
                                                      ", not from " + FileName(executablePath)
                                                : verdict.text;
    out << MessageLine("", FunctionName(verdict.need) + ": " + outcome) << '\n';
  }
  out << (loadable ? "loadable" : "not loadable") << '\n';
  return loadable ? BindingVerdict::Loadable : BindingVerdict::NotLoadable;
}

}  // namespace

BindingVerdict CheckModuleFileBinding(const std::string& modulePath, const std::string& executablePath,
                                      std::ostream& out, std::ostream& errors) {
  try {
    const BindingVerdict verdict = CheckFiles(modulePath, executablePath, out, errors);
    // A verdict counts only once its reader has it: a script that reads the status alone must
    // not take "loadable" from a check whose lines went nowhere (a full disk, a closed pipe).
    if (!out.flush()) {
      errors << "corvane-sim: error: standard output could not be written: no verdict given\n";
      return BindingVerdict::Unreadable;
    }
    return verdict;
  } catch (const std::bad_alloc&) {
    // Every table is bounded, so this is a host short of memory for files within the size limit.
    errors << MessageLine("corvane-sim: error: ",
                          modulePath + " against " + executablePath + ": not enough memory to check them")
           << '\n';
    return BindingVerdict::Unreadable;
  }
}
