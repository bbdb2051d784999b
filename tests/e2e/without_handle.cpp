// Starts a program with one of its standard handles missing, as a service or a scheduled task
// may start it, the others this process's own, and ends with its exit status:
//   without-handle input|output|error PROGRAM [ARGUMENT...]
// Under wine a Unix descriptor closed with ">&-" still gives the process a handle, so the
// end-to-end tests of closed streams start the Windows host through this.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

// One argument of a Windows command line, quoted as CommandLineToArgvW and the C runtime read it.
std::wstring Quoted(const wchar_t* argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t* c = argument; *c != L'\0'; ++c) {
    if (*c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(*c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += *c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const DWORD kinds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  const wchar_t* names[] = {L"input", L"output", L"error"};
  int missing = -1;
  for (int i = 0; argc >= 3 && i < 3; ++i) {
    missing = std::wcscmp(argv[1], names[i]) == 0 ? i : missing;
  }
  if (missing < 0) {
    std::fputws(L"usage: without-handle input|output|error PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  HANDLE handles[3];
  for (int i = 0; i < 3; ++i) {
    handles[i] = i == missing ? nullptr : GetStdHandle(kinds[i]);
    if (handles[i] != nullptr) {
      SetHandleInformation(handles[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
  }
  std::wstring commandLine;
  for (int i = 2; i < argc; ++i) {
    commandLine += (i > 2 ? L" " : L"") + Quoted(argv[i]);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = handles[0];
  startup.hStdOutput = handles[1];
  startup.hStdError = handles[2];
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process) ==
      0) {
    std::fwprintf(stderr, L"without-handle: cannot start %ls (error %lu)\n", argv[2], GetLastError());
    return 2;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 2;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return static_cast<int>(status);
}
