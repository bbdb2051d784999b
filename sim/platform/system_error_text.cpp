/*
 * Builds error text in stages: SystemText fetches the platform's words for a code, SystemErrorText
 * trims them and appends the number, and LastErrorText passes in the code the last failed call
 * left.
 */
#include "sim/platform/system_error_text.h"

#include <cerrno>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

#if defined(_WIN32)
std::string Utf8(const wchar_t* text, int length) {
  // This first call only measures. Because the length is passed explicitly, no terminating null is
  // counted or written.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string converted(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text, length, converted.data(), size, nullptr, nullptr);
  }
  return converted;
}

std::string SystemText(unsigned long code) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, so the pointer's own address is passed and LocalFree must
  // follow the conversion. If the call fails, buffer stays null, which LocalFree accepts.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length > 0 ? Utf8(buffer, static_cast<int>(length)) : std::string();
  LocalFree(buffer);
  // The inserts the text would take, %1 to %99, stand for what the call was about.
  for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at)) {
    // At most two digits are taken, so "%1 is" loses "%1" while "%123" would keep its "3". A
    // percent sign without digits stays and is stepped over, or the search would find it forever.
    std::size_t end = at + 1;
    while (end < text.size() && end < at + 3 && text[end] >= '0' && text[end] <= '9') {
      ++end;
    }
    if (end == at + 1) {
      ++at;
      continue;
    }
    text.replace(at, end - at, "the file");
  }
  return text;
}
#else
std::string SystemText(unsigned long code) { return std::generic_category().message(static_cast<int>(code)); }
#endif

}  // namespace

std::string SystemErrorText(unsigned long code) {
  std::string text = SystemText(code);
  // Windows ends its texts with a full stop and a line end; a message goes on after them.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  const std::string number = "error " + std::to_string(code);
  return text.empty() ? number : text + " (" + number + ")";
}

std::string LastErrorText() {
#if defined(_WIN32)
  return SystemErrorText(GetLastError());
#else
  return SystemErrorText(static_cast<unsigned long>(errno));
#endif
}
