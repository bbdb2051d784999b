#include "sim/app/binding_check.h"

#include <string_view>
#include <utility>
#include <vector>

#include "binding/equivalence.h"
#include "binding/hosted.h"
#include "sim/base/diagnostics.h"
#include "sim/base/number_format.h"
#include "sim/platform/file_contents.h"
#include "sim/platform/module_binding.h"
#include "sim/platform/module_file_check.h"
#include "sim/platform/utf8_names.h"

namespace {

// Why a file cannot be checked, naming it; empty when it is a whole 32-bit PE image, which
// image then holds, and exports its names (an executable must have an export table).
std::string ReadImage(const std::string& path, std::string& image, std::vector<std::string>& exports) {
  FileContents read = ReadFileContents(PathFromUtf8(path), kModuleFileLimit);
  if (!read) {
    return path + ": cannot read it: " + read.problem;
  }
  image = std::move(read.bytes);
  if (image.substr(0, 4) ==
      "\x7f"
      "ELF") {
    return path + ": an ELF file, for Linux; the check is of a Windows module against a Windows executable";
  }
  if (image.substr(0, 2) != "MZ") {
    return path + ": not a PE image (a Windows executable or DLL)";
  }
  const std::string cut = ModuleImageProblem(image);
  if (!cut.empty()) {
    return path + ": " + cut + " (" + CountOf(image.size(), "byte", "bytes") + "): not a whole PE image";
  }
  std::string problem;
  exports = ReadExportNames(image, problem);
  return problem.empty() ? "" : path + ": " + problem;
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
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

}  // namespace

BindingVerdict CheckModuleFileBinding(const std::string& modulePath, const std::string& executablePath,
                                      std::ostream& out, std::ostream& errors) {
  std::string moduleImage;
  std::string executableImage;
  std::vector<std::string> moduleExports;
  std::vector<std::string> executableExports;
  for (const std::string& problem : {ReadImage(modulePath, moduleImage, moduleExports),
                                     ReadImage(executablePath, executableImage, executableExports)}) {
    if (!problem.empty()) {
      errors << MessageLine("corvane-sim: error: ", problem) << '\n';
      return BindingVerdict::Unreadable;
    }
  }
  std::string problem;
  const ModuleBinding module = ReadModuleBinding(moduleImage, problem);
  if (!problem.empty()) {
    errors << MessageLine("corvane-sim: error: ", modulePath + ": " + problem) << '\n';
    return BindingVerdict::Unreadable;
  }

  const binding::ExportNameList exports(std::move(executableExports));
  const std::vector<NeedVerdict> verdicts = CheckBinding(module, exports);
  bool loadable = Loadable(verdicts);
  // A module bound by name to one executable, as one linked against its import library is,
  // loads into that executable only, whatever the other exports.
  const bool otherExecutable =
      !module.importedFrom.empty() && !SameNameIgnoringCase(module.importedFrom, FileName(executablePath));
  loadable = loadable && !otherExecutable;
  for (const NeedVerdict& verdict : verdicts) {
    const std::string outcome = otherExecutable ? "missing: the module imports it by name from " + module.importedFrom +
                                                      ", not from " + FileName(executablePath)
                                                : verdict.text;
    out << MessageLine("", FunctionName(verdict.need) + ": " + outcome) << '\n';
  }
  out << (loadable ? "loadable" : "not loadable") << '\n';
  return loadable ? BindingVerdict::Loadable : BindingVerdict::NotLoadable;
}
