#include "sim/platform/load_check.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "sim/base/diagnostics.h"
#include "sim/platform/fault_names.h"
#include "sim/platform/module_loader.h"
#include "sim/platform/system_error_text.h"
#include "sim/platform/utf8_names.h"

#if defined(_WIN32)
#include <windows.h>
// CommandLineToArgvW
#include <shellapi.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// What the checking process writes to its error stream once the load has returned: a line
// of its own, after anything the module wrote there.
constexpr std::string_view kLoadReturned = "\ncorvane-sim load check: the load returned\n";
// What it writes instead when the load returned refused: the host's error line for the failed
// load on a line of its own, then this line.
constexpr std::string_view kLoadRefused = "\ncorvane-sim load check: the load was refused\n";

// The checking process's error stream as far as the asking host keeps it: the first bytes,
// for a message of the system's own, and the last, for the line that says the load returned.
constexpr std::size_t kKeptBytes = 1024;

struct ChildOutput {
  std::string head;
  std::string tail;

  void Add(const char* bytes, std::size_t size) {
    if (head.size() < kKeptBytes) {
      const std::size_t taken = std::min(size, kKeptBytes - head.size());
      head.append(bytes, taken);
    }
    tail.append(bytes, size);
    if (tail.size() > 2 * kKeptBytes) {
      tail.erase(0, tail.size() - kKeptBytes);
    }
  }
  bool EndsWith(std::string_view marker) const {
    return tail.size() >= marker.size() && std::string_view(tail).substr(tail.size() - marker.size()) == marker;
  }
  bool LoadReturned() const { return EndsWith(kLoadReturned); }
  // The error line of a refused load, as the checking process wrote it before kLoadRefused;
  // empty if the process did not say its load was refused.
  std::string RefusedLoad() const {
    if (!EndsWith(kLoadRefused)) {
      return "";
    }
    const std::string written = tail.substr(0, tail.size() - kLoadRefused.size());
    // A line longer than the kept bytes is kept as far as it was.
    const std::size_t lineStart = written.rfind('\n');
    return lineStart == std::string::npos ? written : written.substr(lineStart + 1);
  }
  // The first line the process wrote, such as a message of the system's loader; empty if none.
  std::string FirstLine() const {
    std::string line = head.substr(0, head.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
      line.pop_back();
    }
    return line;
  }
};

bool checkLoads = false;

// What the checking process writes once its load has returned: nothing but the marker if the
// module loaded, else the error line and the refusal's marker. The line is bounded as the asking
// host shows it, so that all of it, its start naming the file above all, is within the bytes
// that host keeps.
std::string LoadOutcome(const std::string& error) {
  return error.empty()
             ? std::string(kLoadReturned)
             : "\n" + MessageLine("", error, kKeptBytes - kLoadRefused.size() - 1) + std::string(kLoadRefused);
}

// The end of a process that exited before its load returned, with what it wrote first.
std::string EarlyExit(unsigned long status, const ChildOutput& output) {
  const std::string written = output.FirstLine();
  return "ended the loader with exit status " + std::to_string(status) + " before its load was done" +
         (written.empty() ? std::string() : ": " + written);
}

}  // namespace

void CheckModuleLoadsInAProcessOfTheirOwn() { checkLoads = true; }

bool ModuleLoadsAreChecked() { return checkLoads; }

#if defined(_WIN32)

namespace {

std::string Hex(DWORD code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
  return text;
}

// An exception nothing handled ends the checking process at once with its code as the exit
// status: no debugger started, no dialog, nothing else run on a stack that may be gone.
LONG WINAPI EndWithTheExceptionCode(EXCEPTION_POINTERS* exception) {
  TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

// One argument of a Windows command line, quoted as the C runtime and CommandLineToArgvW read it.
std::wstring QuotedArgument(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

}  // namespace

std::optional<int> ServeLoadCheck(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], kLoadCheckOption) != 0) {
    return std::nullopt;
  }
  // The file name as given, in full: the narrow arguments hold only the code page's characters.
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 3) {
    return 2;
  }
  const std::filesystem::path file(arguments[2]);
  LocalFree(arguments);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(EndWithTheExceptionCode);
  std::string error;
  ModuleLibrary library = ModuleLibrary::Open(file, error);
  library.Close();
  const std::string outcome = LoadOutcome(error);
  // Written as bytes: the C runtime's text mode would end the line with "\r\n".
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), outcome.data(), static_cast<DWORD>(outcome.size()), &written, nullptr);
  TerminateProcess(GetCurrentProcess(), 0);
  return 0;
}

std::string LoadCheckError(const std::filesystem::path& file) {
  wchar_t self[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) {
    return "cannot start the process that loads it first: the host's own file name is unknown";
  }
  SECURITY_ATTRIBUTES inherited{};
  inherited.nLength = sizeof inherited;
  inherited.bInheritHandle = TRUE;
  HANDLE reading = nullptr;
  HANDLE writing = nullptr;
  if (CreatePipe(&reading, &writing, &inherited, 0) == 0) {
    return "cannot start the process that loads it first: " + SystemErrorText(GetLastError());
  }
  SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
  HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = nothing;
  startup.hStdError = writing;
  std::wstring commandLine = QuotedArgument(std::wstring(self, length)) + L" " +
                             QuotedArgument(std::filesystem::path(kLoadCheckOption).wstring()) + L" " +
                             QuotedArgument(file.wstring());
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                      nullptr, &startup, &process);
  const DWORD startError = GetLastError();
  CloseHandle(writing);
  if (nothing != INVALID_HANDLE_VALUE) {
    CloseHandle(nothing);
  }
  if (started == 0) {
    CloseHandle(reading);
    return "cannot start the process that loads it first: " + SystemErrorText(startError);
  }
  ChildOutput output;
  char bytes[4096];
  DWORD read = 0;
  while (ReadFile(reading, bytes, sizeof bytes, &read, nullptr) != 0 && read > 0) {
    output.Add(bytes, read);
  }
  CloseHandle(reading);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  if (output.LoadReturned()) {
    return "";
  }
  if (std::string refused = output.RefusedLoad(); !refused.empty()) {
    return refused;
  }
  const std::string named = Utf8Name(file) + ": ";
  if (const char* name = ExceptionName(status)) {
    return named + "crashed the loader (" + name + ", " + Hex(status) + ")";
  }
  if (status >= 0xC0000000u) {
    return named + "crashed the loader (exception " + Hex(status) + ")";
  }
  return named + EarlyExit(status, output);
}

#else

namespace {

std::string SignalText(int number) {
  const char* name = SignalName(number);
  return name != nullptr ? name : "signal " + std::to_string(number);
}

// The signals of a fault, which the checking process must meet at their default action: a
// sanitizer's handler would turn them into an exit status.
const int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

}  // namespace

std::optional<int> ServeLoadCheck(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], kLoadCheckOption) != 0) {
    return std::nullopt;
  }
  if (argc != 3) {
    return 2;
  }
  for (int fault : kFaultSignals) {
    std::signal(fault, SIG_DFL);
  }
  std::string error;
  ModuleLibrary library = ModuleLibrary::Open(argv[2], error);
  library.Close();
  const std::string outcome = LoadOutcome(error);
  const ssize_t written = write(STDERR_FILENO, outcome.data(), outcome.size());
  // No exit handler, static destructor or leak check runs here: the process did what it was for.
  _exit(written == static_cast<ssize_t>(outcome.size()) ? 0 : 2);
}

std::string LoadCheckError(const std::filesystem::path& file) {
  int channel[2];
  if (pipe2(channel, O_CLOEXEC) != 0) {
    return "cannot start the process that loads it first: " + SystemErrorText(static_cast<unsigned long>(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, channel[1], STDERR_FILENO);
  // Every signal at its default and none blocked, whatever this process has.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::string program = "/proc/self/exe";
  std::string option = kLoadCheckOption;
  std::string name = file.string();
  char* arguments[] = {program.data(), option.data(), name.data(), nullptr};
  pid_t child = 0;
  const int started = posix_spawn(&child, program.c_str(), &actions, &attributes, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(channel[1]);
  if (started != 0) {
    close(channel[0]);
    return "cannot start the process that loads it first: " + SystemErrorText(static_cast<unsigned long>(started));
  }
  ChildOutput output;
  char bytes[4096];
  for (;;) {
    const ssize_t read = ::read(channel[0], bytes, sizeof bytes);
    if (read > 0) {
      output.Add(bytes, static_cast<std::size_t>(read));
    } else if (read == 0 || errno != EINTR) {
      break;
    }
  }
  close(channel[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const bool exitedWell = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (output.LoadReturned() && exitedWell) {
    return "";
  }
  if (std::string refused = output.RefusedLoad(); !refused.empty() && exitedWell) {
    return refused;
  }
  const std::string named = Utf8Name(file) + ": ";
  if (WIFSIGNALED(status)) {
    return named + "crashed the loader (" + SignalText(WTERMSIG(status)) + ")";
  }
  return named + EarlyExit(WIFEXITED(status) ? static_cast<unsigned long>(WEXITSTATUS(status)) : 0, output);
}

#endif
