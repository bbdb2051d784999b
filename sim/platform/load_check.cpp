#include "sim/platform/load_check.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/base/diagnostics.h"
#include "sim/base/number_format.h"
#include "sim/base/text_fields.h"
#include "sim/platform/fault_names.h"
#include "sim/platform/module_loader.h"
#include "sim/platform/system_error_text.h"
#include "sim/platform/utf8_names.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// The options the host adds after the file: the descriptor of the module file it opened (Linux),
// the descriptor or handle of the outcome's channel, and the nonce of this one check.
constexpr const char kModuleDescriptorOption[] = "--module-descriptor";
constexpr const char kOutcomeDescriptorOption[] = "--outcome-descriptor";
constexpr const char kNonceOption[] = "--outcome-nonce";

// What the checking process writes on the outcome's channel, all of it, once its load and unload
// have returned: this, the run's nonce, then "loaded" or "refused: " and the error line.
constexpr std::string_view kOutcomeStart = "corvane-sim load check ";
constexpr std::string_view kLoaded = "loaded";
constexpr std::string_view kRefused = "refused: ";

// The most of the channel, and of the process's error stream, that the host keeps.
constexpr std::size_t kKeptBytes = std::size_t{16} * 1024;
constexpr std::size_t kKeptErrorBytes = 1024;

std::string OutcomeText(const std::string& nonce, const Status& loaded) {
  return std::string(kOutcomeStart) + nonce + ": " +
         (loaded ? std::string(kLoaded) : std::string(kRefused) + loaded.error());
}

// What the channel said, checked against the run's nonce: the load, or the refused load's
// line; nothing unless the whole text of a checking process is there. Whatever the module's
// code wrote on the channel before it is not the process's: only the nonce, which the module is
// not shown, marks the process's own text.
std::optional<Status> ReadOutcome(const std::string& channel, const std::string& nonce) {
  const std::string start = std::string(kOutcomeStart) + nonce + ": ";
  const std::size_t at = channel.rfind(start);
  if (nonce.empty() || at == std::string::npos) {
    return std::nullopt;
  }
  const std::string_view rest = std::string_view(channel).substr(at + start.size());
  if (rest == kLoaded) {
    return Ok();
  }
  if (rest.substr(0, kRefused.size()) == kRefused && rest.size() > kRefused.size() &&
      rest.find('\n') == std::string_view::npos) {
    return Status(Fail(std::string(rest.substr(kRefused.size()))));
  }
  return std::nullopt;
}

// A nonce made for each check: a module's text cannot say what the host will take for the
// checking process's word by chance, nor by replaying an earlier run's.
std::string MakeNonce() {
  std::random_device random;
  std::string nonce;
  char digits[9];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random()));
    nonce += digits;
  }
  return nonce;
}

// The first line of what the checking process wrote to its error stream, such as a message of
// the system's loader; empty if none.
std::string FirstLine(const std::string& written) {
  std::string line = written.substr(0, written.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
    line.pop_back();
  }
  return line;
}

// The end of a process that exited before its load was said to have returned, with what it
// wrote first.
std::string EarlyExit(unsigned long status, const std::string& written) {
  const std::string line = FirstLine(written);
  return "ended the loader with exit status " + std::to_string(status) + " before its load was done" +
         (line.empty() ? std::string() : ": " + Excerpt(line));
}

std::string TimeLimitPassed(double timeLimit) {
  return "did not finish loading within " + ShortNumber(timeLimit) + " s (the load check's time limit, --load-timeout)";
}

// The command line of the checking process, after kLoadCheckOption.
struct LoadCheckCommand {
  std::filesystem::path file;
  bool hasFile = false;
  long long moduleDescriptor = -1;
  long long outcomeDescriptor = -1;  ///< a descriptor on Linux, a handle's value on Windows
  std::string nonce;
  std::size_t nonceArgument = 0;  ///< where the nonce is in argv
};

std::optional<long long> ParseDescriptor(const std::string& text) {
#if defined(_WIN32)
  constexpr std::uint64_t kLargest = 0x7fffffffffffULL;  // a handle's value
#else
  constexpr std::uint64_t kLargest = 0x7fffffffULL;  // a descriptor: an int, never one wrapped round
#endif
  const Result<std::uint64_t> number = ParseCount(text);
  if (!number || *number > kLargest) {
    return std::nullopt;
  }
  return static_cast<long long>(*number);
}

// arguments: the command line's (CommandLineArguments), kLoadCheckOption first among them.
Result<LoadCheckCommand> ReadLoadCheckCommand(const std::vector<std::string>& arguments) {
  LoadCheckCommand command;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool isOption =
        argument == kModuleDescriptorOption || argument == kOutcomeDescriptorOption || argument == kNonceOption;
    if (isOption && i + 1 >= arguments.size()) {
      return Fail("option " + argument + " needs a value");
    }
    if (argument == kNonceOption) {
      command.nonce = arguments[++i];
      command.nonceArgument = i + 1;
    } else if (isOption) {
      const std::string& text = arguments[++i];
      const std::optional<long long> value = ParseDescriptor(text);
      if (!value) {
        return Fail("option " + argument + ": " + Quoted(text) + " is not a descriptor");
      }
      (argument == kModuleDescriptorOption ? command.moduleDescriptor : command.outcomeDescriptor) = *value;
    } else if (argument.rfind("--", 0) == 0) {
      return Fail("unknown option " + Quoted(argument));
    } else if (command.hasFile) {
      return Fail("a second module file, " + Quoted(argument) + ": it loads one");
    } else {
      command.file = PathFromUtf8(argument);
      command.hasFile = true;
    }
  }
  if (!command.hasFile) {
    return Fail("needs the module file to load");
  }
  return command;
}

// The load the checking process makes, of the file its command line names, and the unload of a
// module that loaded; on failure the refused load's line.
Status LoadAndUnload(const LoadCheckCommand& command) {
#if defined(_WIN32)
  Result<ModuleFile> file = ModuleFile::Open(command.file, ModuleFile::Copy::None);
#else
  Result<ModuleFile> file = command.moduleDescriptor >= 0
                                ? ModuleFile::Adopt(command.file, static_cast<int>(command.moduleDescriptor))
                                : ModuleFile::Open(command.file, ModuleFile::Copy::None);
#endif
  if (!file) {
    return file.problem();
  }
  Result<ModuleLibrary> library = ModuleLibrary::Open(std::move(*file));
  if (!library) {
    return library.problem();
  }
  library->Close();
  return Ok();
}

// An error line as the host writes it.
std::string ErrorLine(const std::string& text) { return MessageLine("corvane-sim: error: ", text) + "\n"; }

// The one line of an option of the check's command line that is wrong.
std::string OptionProblemLine(const char* option, const std::string& problem) {
  return ErrorLine(std::string("option ") + option + ": " + problem);
}

// Appends count bytes to kept, as many as keep it within most.
void Keep(std::string& kept, const char* bytes, std::size_t count, std::size_t most) {
  kept.append(bytes, std::min(count, most - std::min(most, kept.size())));
}

// How long to wait for the process's next word: until the deadline, but at most most ms.
int Milliseconds(std::chrono::time_point<std::chrono::steady_clock, std::chrono::duration<double>> deadline, int most) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, most));
}

// How the check went by a process that exited with status: exit status 0 counts only with the
// outcome's whole text on the channel. named is the file's name and ": ".
Status ExitVerdict(const std::string& named, unsigned long status, const std::string& channel, const std::string& nonce,
                   const std::string& written) {
  if (const std::optional<Status> said = ReadOutcome(channel, nonce); status == 0 && said) {
    return *said;
  }
  return Fail(named + EarlyExit(status, written));
}

// A descriptor (Linux) or handle (Windows) that is closed when it goes.
template <class Handle, Handle None, void (*Release)(Handle)>
class Owned {
 public:
  Owned() = default;
  explicit Owned(Handle handle) : handle_(handle) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { Close(); }
  Handle Get() const { return handle_; }
  void Close() {
    if (handle_ != None) {
      Release(std::exchange(handle_, None));
    }
  }

 private:
  Handle handle_ = None;
};

}  // namespace

#if defined(_WIN32)

namespace {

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

using Channel = HANDLE;

// Written as bytes: the C runtime's text mode would end a line with "\r\n".
bool WriteAll(HANDLE to, const std::string& text) {
  DWORD written = 0;
  for (std::size_t done = 0; done < text.size(); done += written) {
    if (WriteFile(to, text.data() + done, static_cast<DWORD>(text.size() - done), &written, nullptr) == 0 ||
        written == 0) {
      return false;
    }
  }
  return true;
}

void WriteError(const std::string& line) { WriteAll(GetStdHandle(STD_ERROR_HANDLE), line); }

[[noreturn]] void EndProcess(int status) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  std::_Exit(status);
}

// The checking process made ready to load: the outcome's channel, if the command line names
// one, not handed on to a process the module starts, and a crash ending the process at once.
std::optional<Channel> PrepareToLoad(const LoadCheckCommand& command, char** /*argv*/) {
  std::optional<Channel> outcome;
  if (command.outcomeDescriptor > 0) {
    outcome = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(command.outcomeDescriptor));
    SetHandleInformation(*outcome, HANDLE_FLAG_INHERIT, 0);
  }
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(EndWithTheExceptionCode);
  return outcome;
}

// Reads what the pipe holds now, without waiting for more, into kept (up to most bytes).
void TakeWhatIsThere(HANDLE pipe, std::string& kept, std::size_t most) {
  char bytes[4096];
  DWORD available = 0;
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) != 0 && available > 0) {
    DWORD read = 0;
    if (ReadFile(pipe, bytes, std::min<DWORD>(available, sizeof bytes), &read, nullptr) == 0 || read == 0) {
      return;
    }
    Keep(kept, bytes, read, most);
  }
}

void CloseOwned(HANDLE handle) { CloseHandle(handle); }
using OwnedHandle = Owned<HANDLE, nullptr, CloseOwned>;

}  // namespace

Status RunLoadCheck(const ModuleFile& module, double timeLimit) {
  const std::filesystem::path& file = module.Name();
  const std::string named = Utf8Name(file) + ": ";
  const std::string cannotStart = named + "cannot start the process that loads it first: ";
  wchar_t self[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) {
    return Fail(cannotStart + "the host's own file name is unknown");
  }
  SECURITY_ATTRIBUTES inherited{};
  inherited.nLength = sizeof inherited;
  inherited.bInheritHandle = TRUE;
  HANDLE pipes[4] = {};
  if (CreatePipe(&pipes[0], &pipes[1], &inherited, 0) == 0) {
    return Fail(cannotStart + LastErrorText());
  }
  OwnedHandle outcomeRead(pipes[0]), outcomeWrite(pipes[1]);
  if (CreatePipe(&pipes[2], &pipes[3], &inherited, 0) == 0) {
    return Fail(cannotStart + LastErrorText());
  }
  OwnedHandle errorsRead(pipes[2]), errorsWrite(pipes[3]);
  SetHandleInformation(outcomeRead.Get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errorsRead.Get(), HANDLE_FLAG_INHERIT, 0);
  HANDLE null = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                            OPEN_EXISTING, 0, nullptr);
  OwnedHandle nothing(null == INVALID_HANDLE_VALUE ? nullptr : null);
  // The process and whatever it starts, in a job that ends them all when the check ends, or
  // when the host does and the system closes its last handle of the job.
  OwnedHandle job(CreateJobObjectW(nullptr, nullptr));
  if (job.Get() != nullptr) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing.Get();
  startup.hStdOutput = nothing.Get();
  startup.hStdError = errorsWrite.Get();
  const std::string nonce = MakeNonce();
  std::wstring commandLine =
      QuotedArgument(std::wstring(self, length)) + L" " +
      QuotedArgument(std::filesystem::path(kLoadCheckOption).wstring()) + L" " + QuotedArgument(file.wstring()) + L" " +
      std::filesystem::path(kOutcomeDescriptorOption).wstring() + L" " +
      std::to_wstring(reinterpret_cast<std::uintptr_t>(outcomeWrite.Get())) + L" " +
      std::filesystem::path(kNonceOption).wstring() + L" " + std::filesystem::path(nonce).wstring();
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
  const DWORD startError = GetLastError();
  outcomeWrite.Close();
  errorsWrite.Close();
  nothing.Close();
  if (started == 0) {
    return Fail(cannotStart + SystemErrorText(startError));
  }
  OwnedHandle processHandle(process.hProcess);
  OwnedHandle thread(process.hThread);
  // A host already in a job that allows none inside it (before Windows 8) checks without one.
  if (job.Get() != nullptr && AssignProcessToJobObject(job.Get(), processHandle.Get()) == 0) {
    job.Close();
  }
  ResumeThread(thread.Get());
  std::string channel;
  std::string written;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeLimit);
  bool ended = false;
  for (;;) {
    const DWORD waited = WaitForSingleObject(processHandle.Get(), static_cast<DWORD>(Milliseconds(deadline, 20)));
    TakeWhatIsThere(outcomeRead.Get(), channel, kKeptBytes);
    TakeWhatIsThere(errorsRead.Get(), written, kKeptErrorBytes);
    if (waited == WAIT_OBJECT_0) {
      ended = true;
      break;
    }
    if (waited == WAIT_FAILED) {
      const std::string reason = LastErrorText();
      TerminateProcess(processHandle.Get(), 1);
      return Fail(named + "cannot wait for the process that loads it first: " + reason);
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      break;
    }
  }
  // What the process started ends with it.
  if (job.Get() != nullptr) {
    TerminateJobObject(job.Get(), 1);
  }
  if (!ended) {
    TerminateProcess(processHandle.Get(), 1);
    WaitForSingleObject(processHandle.Get(), INFINITE);
    return Fail(named + TimeLimitPassed(timeLimit));
  }
  DWORD status = 0;
  if (GetExitCodeProcess(processHandle.Get(), &status) == 0) {
    return Fail(named + "cannot learn how the process that loads it first ended: " + LastErrorText());
  }
  if (ExceptionName(status) != nullptr || status >= 0xC0000000u) {
    char crash[100];
    ExceptionText(status, crash, sizeof crash);
    return Fail(named + "crashed the loader (" + crash + ")");
  }
  return ExitVerdict(named, status, channel, nonce, written);
}

#else

namespace {

std::string SignalText(int number) {
  const char* name = SignalName(number);
  return name != nullptr ? name : "signal " + std::to_string(number);
}

// Where the checking process finds what the host hands it: the module file and the channel.
constexpr int kChildModuleDescriptor = 3;
constexpr int kChildOutcomeDescriptor = 4;

void CloseOwned(int descriptor) { close(descriptor); }
using OwnedDescriptor = Owned<int, -1, CloseOwned>;

using Channel = int;

bool WriteAll(int descriptor, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t written = write(descriptor, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// Reads what a pipe whose reading end does not block holds now into kept (up to most bytes);
// false once its writers are all gone.
bool TakeWhatIsThere(int descriptor, std::string& kept, std::size_t most) {
  char bytes[4096];
  for (;;) {
    const ssize_t read = ::read(descriptor, bytes, sizeof bytes);
    if (read > 0) {
      Keep(kept, bytes, static_cast<std::size_t>(read), most);
    } else if (read == 0) {
      return false;
    } else if (errno != EINTR) {
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
  }
}

void WriteError(const std::string& line) { WriteAll(STDERR_FILENO, line); }

// No exit handler, static destructor or leak check runs: the process did what it was for.
[[noreturn]] void EndProcess(int status) { _exit(status); }

// The checking process made ready to load: ended with the host, the outcome's channel, if the
// command line names one, and the module's descriptor not handed on to a program the module
// runs, the nonce out of its command line, and the fault signals at their default. A channel or
// descriptor that is none ends it (exit 2).
std::optional<Channel> PrepareToLoad(const LoadCheckCommand& command, char** argv) {
  std::optional<Channel> outcome;
  if (command.outcomeDescriptor >= 0) {
    outcome = static_cast<int>(command.outcomeDescriptor);
    // Ended when the host ends, even by SIGKILL; and at once if the host is gone already (the
    // channel's reading end closed), which the kernel would not signal.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    pollfd channel{*outcome, POLLOUT, 0};
    if (poll(&channel, 1, 0) != 1 || (channel.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      if ((channel.revents & POLLNVAL) != 0) {
        WriteError(
            OptionProblemLine(kOutcomeDescriptorOption, std::to_string(*outcome) + " is not an open descriptor"));
      }
      EndProcess(2);
    }
    fcntl(*outcome, F_SETFD, FD_CLOEXEC);
    // The nonce is no longer in the process's command line for the module's code to read.
    if (command.nonceArgument > 0) {
      std::memset(argv[command.nonceArgument], '-', std::strlen(argv[command.nonceArgument]));
    }
  }
  if (command.moduleDescriptor >= 0 && fcntl(static_cast<int>(command.moduleDescriptor), F_SETFD, FD_CLOEXEC) != 0) {
    WriteError(OptionProblemLine(kModuleDescriptorOption,
                                 std::to_string(command.moduleDescriptor) + " is not an open descriptor"));
    EndProcess(2);
  }
  // The checking process meets a fault at its default action: a sanitizer's handler would turn
  // it into an exit status.
  for (int fault : kFaultSignals) {
    std::signal(fault, SIG_DFL);
  }
  return outcome;
}

// A descriptor that says when the process ends; -1 where the kernel has none (before 5.3).
int ProcessDescriptor(pid_t child) {
#if defined(SYS_pidfd_open)
  return static_cast<int>(syscall(SYS_pidfd_open, child, 0));
#else
  (void)child;
  return -1;
#endif
}

}  // namespace

Status RunLoadCheck(const ModuleFile& checked, double timeLimit) {
  const std::filesystem::path& file = checked.Name();
  const std::string named = Utf8Name(file) + ": ";
  const std::string cannotStart = named + "cannot start the process that loads it first: ";
  // Started with SIGCHLD ignored, the host could not wait for the process: its end would be
  // reaped by the kernel, and the wait fail.
  std::signal(SIGCHLD, SIG_DFL);
  const char* self = "/proc/self/exe";
  if (access(self, X_OK) != 0) {
    return Fail(cannotStart + "the host starts its own executable again as /proc/self/exe, and " +
                (errno == ENOENT ? std::string("/proc is not mounted") : "that fails: " + LastErrorText()));
  }
  int outcome[2];
  int errors[2];
  if (pipe2(outcome, O_CLOEXEC) != 0) {
    return Fail(cannotStart + LastErrorText());
  }
  OwnedDescriptor outcomeRead(outcome[0]), outcomeWrite(outcome[1]);
  if (pipe2(errors, O_CLOEXEC) != 0) {
    return Fail(cannotStart + LastErrorText());
  }
  OwnedDescriptor errorsRead(errors[0]), errorsWrite(errors[1]);
  fcntl(outcomeRead.Get(), F_SETFL, O_NONBLOCK);
  fcntl(errorsRead.Get(), F_SETFL, O_NONBLOCK);
  // Above the numbers the process gets them as, so that no move below overwrites another.
  constexpr int kAbove = 10;
  OwnedDescriptor module(fcntl(checked.Descriptor(), F_DUPFD_CLOEXEC, kAbove));
  OwnedDescriptor channel(fcntl(outcomeWrite.Get(), F_DUPFD_CLOEXEC, kAbove));
  OwnedDescriptor stream(fcntl(errorsWrite.Get(), F_DUPFD_CLOEXEC, kAbove));
  if (module.Get() < 0 || channel.Get() < 0 || stream.Get() < 0) {
    return Fail(cannotStart + LastErrorText());
  }
  outcomeWrite.Close();
  errorsWrite.Close();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stream.Get(), STDERR_FILENO);
  posix_spawn_file_actions_adddup2(&actions, module.Get(), kChildModuleDescriptor);
  posix_spawn_file_actions_adddup2(&actions, channel.Get(), kChildOutcomeDescriptor);
  // Every signal at its default and none blocked, whatever this process has; a process group of
  // its own, which holds whatever the module starts there too, for the end of the check to end.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  const std::string nonce = MakeNonce();
  std::string words[] = {self,
                         kLoadCheckOption,
                         file.string(),
                         kModuleDescriptorOption,
                         std::to_string(kChildModuleDescriptor),
                         kOutcomeDescriptorOption,
                         std::to_string(kChildOutcomeDescriptor),
                         kNonceOption,
                         nonce};
  char* arguments[std::size(words) + 1] = {};
  std::transform(std::begin(words), std::end(words), arguments, [](std::string& word) { return word.data(); });
  pid_t child = 0;
  const int started = posix_spawn(&child, self, &actions, &attributes, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  module.Close();
  channel.Close();
  stream.Close();
  if (started != 0) {
    return Fail(cannotStart + SystemErrorText(static_cast<unsigned long>(started)));
  }
  // The process is waited for itself, by its descriptor where there is one, never by the end of
  // a pipe that a process it started may hold for ever.
  OwnedDescriptor ended(ProcessDescriptor(child));
  std::string said;
  std::string written;
  bool outcomeOpen = true;
  bool errorsOpen = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeLimit);
  enum class End { Exited, Stopped, TimeLimit } end = End::Exited;
  siginfo_t information{};
  for (;;) {
    pollfd watched[3] = {{outcomeOpen ? outcomeRead.Get() : -1, POLLIN, 0},
                         {errorsOpen ? errorsRead.Get() : -1, POLLIN, 0},
                         {ended.Get(), POLLIN, 0}};
    // A stop says nothing on the process's descriptor: it is looked for at least this often.
    poll(watched, 3, Milliseconds(deadline, ended.Get() >= 0 ? 100 : 10));
    outcomeOpen = outcomeOpen && TakeWhatIsThere(outcomeRead.Get(), said, kKeptBytes);
    errorsOpen = errorsOpen && TakeWhatIsThere(errorsRead.Get(), written, kKeptErrorBytes);
    information = siginfo_t{};
    // Seen, not yet reaped: its process group stays its own until the rest of it is ended.
    if (waitid(P_PID, static_cast<id_t>(child), &information, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) {
        continue;
      }
      const int waitError = errno;
      kill(-child, SIGKILL);
      return Fail(named + "cannot wait for the process that loads it first: " +
                  SystemErrorText(static_cast<unsigned long>(waitError)));
    }
    if (information.si_pid == child) {
      end = information.si_code == CLD_STOPPED ? End::Stopped : End::Exited;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      end = End::TimeLimit;
      break;
    }
  }
  // The process, if it still runs, and whatever it started in its group end with the check.
  kill(-child, SIGKILL);
  // Whatever is left in a pipe still open; one at its end reads nothing more.
  TakeWhatIsThere(outcomeRead.Get(), said, kKeptBytes);
  TakeWhatIsThere(errorsRead.Get(), written, kKeptErrorBytes);
  int status = 0;
  pid_t reaped = 0;
  while ((reaped = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  if (reaped != child) {
    const std::string reason = LastErrorText();
    return Fail(named + "cannot wait for the process that loads it first: " + reason);
  }
  if (end == End::TimeLimit) {
    return Fail(named + TimeLimitPassed(timeLimit));
  }
  if (end == End::Stopped) {
    return Fail(named + "stopped the loader (" + SignalText(information.si_status) + ") before its load was done");
  }
  // Reaped with no options: the process exited or was ended by a signal.
  if (WIFSIGNALED(status)) {
    return Fail(named + "crashed the loader (" + SignalText(WTERMSIG(status)) + ")");
  }
  return ExitVerdict(named, static_cast<unsigned long>(WEXITSTATUS(status)), said, nonce, written);
}

#endif

std::optional<int> ServeLoadCheck(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], kLoadCheckOption) != 0) {
    return std::nullopt;
  }
  const Result<LoadCheckCommand> read = ReadLoadCheckCommand(CommandLineArguments(argc, argv));
  if (!read) {
    WriteError(OptionProblemLine(kLoadCheckOption, read.error()));
    EndProcess(2);
  }
  const LoadCheckCommand& command = *read;
  const std::optional<Channel> outcome = PrepareToLoad(command, argv);
  const Status loaded = LoadAndUnload(command);
  if (outcome) {
    EndProcess(WriteAll(*outcome, OutcomeText(command.nonce, loaded)) ? 0 : 2);
  }
  if (!loaded) {
    WriteError(ErrorLine(loaded.error()));
    EndProcess(1);
  }
  EndProcess(0);
}
