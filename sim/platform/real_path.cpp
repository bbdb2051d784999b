#include "sim/platform/real_path.h"

#include <string>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>

// std::filesystem::canonical does not follow links on Windows, so a link leading out of the
// root would pass unnoticed. The system resolves every link of an open file or folder itself.
std::filesystem::path RealPath(const std::filesystem::path& path, std::error_code& error) {
  // Backup semantics let a folder be opened like a file; no access right is needed to ask its name.
  const HANDLE file = CreateFileW(path.wstring().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
    return {};
  }
  std::wstring name(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
  if (length >= name.size()) {
    name.resize(length);
    length = GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), FILE_NAME_NORMALIZED);
  }
  const DWORD lastError = GetLastError();
  CloseHandle(file);
  if (length == 0 || length >= name.size()) {
    error = std::error_code(static_cast<int>(lastError), std::system_category());
    return {};
  }
  name.resize(length);
  // The name comes as \\?\C:\... ; without that prefix it is an ordinary absolute path.
  const std::wstring longPathPrefix = L"\\\\?\\";
  if (name.compare(0, longPathPrefix.size(), longPathPrefix) == 0 && name.size() > longPathPrefix.size() + 1 &&
      name[longPathPrefix.size() + 1] == L':') {
    name.erase(0, longPathPrefix.size());
  }
  error.clear();
  return std::filesystem::path(name);
}
#else
std::filesystem::path RealPath(const std::filesystem::path& path, std::error_code& error) {
  return std::filesystem::canonical(path, error);
}
#endif

Status CheckFolder(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    return Ok();
  }
  return Fail("not a folder" + (error ? " (" + error.message() + ")" : std::string()));
}
