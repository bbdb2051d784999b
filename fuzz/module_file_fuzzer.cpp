// Reading a module file or an executable from arbitrary bytes, as the host does before it loads
// a module and as --check-binding does with any two files a user names: the headers, the
// sections, the import and export tables, the ".hostfns", ".hostcnt" and ".hostopt" lists, the
// binding's verdict for each need against the same file's exports, and each bound export resolved
// as Windows' loader resolves it (its search; forwarders, which read no file here). No input may read out of bounds or
// leave a problem without its text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "binding/hosted.h"
#include "sim/platform/module_binding.h"
#include "sim/platform/module_file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the input's size, so that a read past its end is a read past an
  // allocation, which AddressSanitizer reports.
  const std::vector<char> bytes(data, data + size);
  const std::string_view image(bytes.data(), bytes.size());
  static_cast<void>(CheckModuleImage(image));
  static_cast<void>(CheckPeLayout(image));
  const Result<ExportTable> read = ReadExportTable(image);
  if (read && image.substr(0, 2) != "MZ") {
    __builtin_trap();  // what is no PE image is said to be none
  }
  const ExportTable exports = read ? *read : ExportTable{};
  const Result<ModuleBinding> binding = ReadModuleBinding(image);
  if (!binding) {
    return 0;
  }
  // Past the bound of exports compared, the needs not yet compared are missing, saying so.
  std::vector<NeedVerdict> verdicts = CheckBinding(*binding, ExportNameViews(exports.names));
  LoaderResolver resolver{std::filesystem::path()};
  ApplyLoaderResolution(verdicts, *binding, exports, resolver);
  for (const NeedVerdict& verdict : verdicts) {
    if (verdict.text.empty()) {
      __builtin_trap();  // every need's line says what becomes of it
    }
  }
  return 0;
}
