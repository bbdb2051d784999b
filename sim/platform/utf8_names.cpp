/*
 * Converts names and arguments between UTF-8 and the system's form. On Windows everything passes
 * through Wide and Utf8, which measure, allocate and then convert; elsewhere the bytes are handed
 * on unchanged.
 */
#include "sim/platform/utf8_names.h"

#if defined(_WIN32)
#include <windows.h>
// CommandLineToArgvW
#include <shellapi.h>

#include <climits>
#endif

#if defined(_WIN32)

namespace {

std::wstring Wide(std::string_view text) {
  // The conversion call takes an int length and treats zero as an error, so both cases yield an
  // empty string here.
  if (text.empty() || text.size() > INT_MAX) {
    return {};
  }
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  }
  return wide;
}

std::string Utf8(std::wstring_view wide) {
  if (wide.empty() || wide.size() > INT_MAX) {
    return {};
  }
  const int size = static_cast<int>(wide.size());
  // With no flags set, an unpaired surrogate becomes U+FFFD, so such a name does not convert back
  // to the same file.
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  }
  return text;
}

}  // namespace

std::filesystem::path PathFromUtf8(std::string_view name) { return std::filesystem::path(Wide(name)); }

std::string Utf8Name(const std::filesystem::path& path) { return Utf8(path.generic_wstring()); }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    // Falls back to the narrow arguments. With argc 0 the range must start at argv itself, since
    // argv + 1 would lie past its end.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  }
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) {
    arguments.push_back(Utf8(wide[i]));
  }
  // One call frees the pointers and the strings together, so it must come after the last
  // conversion.
  LocalFree(wide);
  return arguments;
}

#else

std::filesystem::path PathFromUtf8(std::string_view name) { return std::filesystem::path(name); }

std::string Utf8Name(const std::filesystem::path& path) { return path.generic_string(); }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

#endif
