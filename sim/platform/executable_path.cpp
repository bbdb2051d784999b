/*
 * Asks the system for the running executable's path and falls back on argv0, made absolute, when
 * that fails.
 */
#include "sim/platform/executable_path.h"

#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

std::filesystem::path ExecutableFolder(const char* argv0) {
  std::error_code error;
#if defined(_WIN32)
  wchar_t buffer[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(sizeof buffer / sizeof buffer[0]));
  // A length equal to the buffer's size means the path was cut off: the fallback takes over.
  if (length > 0 && length < sizeof buffer / sizeof buffer[0]) {
    return std::filesystem::path(std::wstring(buffer, length)).parent_path();
  }
#else
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    return self.parent_path();
  }
#endif
  // On Linux a null argv0 gives "/work/.", whose parent is "/work".
  const std::filesystem::path fromArgument = std::filesystem::absolute(argv0 != nullptr ? argv0 : ".", error);
  return error ? std::filesystem::current_path() : fromArgument.parent_path();
}
