#include "sim/platform/pending_file.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>

#include "sim/platform/system_error_text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sim/platform/signal_stack.h"
#include "sim/platform/utf8_names.h"
#endif

namespace {

/// How many links in a row a name may lead through, as the system allows on Linux.
constexpr int kMostLinks = 40;

// The file path leads to: the symbolic links its last part names followed, as opening it for
// writing follows them. A name that leads nowhere yet (a new file, a link to a file not yet
// there) is the file to create.
bool FollowLinks(std::filesystem::path& path, std::string& problem) {
  for (int links = 0; links < kMostLinks; ++links) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
      return true;
    }
    if (error) {
      problem = error.message();
      return false;
    }
    if (status.type() != std::filesystem::file_type::symlink) {
      return true;
    }
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) {
      problem = "its link cannot be read: " + error.message();
      return false;
    }
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  problem = "it leads through too many symbolic links";
  return false;
}

std::string HardLinkProblem(unsigned long long names) {
  return "the file has " + std::to_string(names) +
         " names (hard links): a new file under this one would part it from the others, which would keep the "
         "old content, so it is left as it is";
}

}  // namespace

#if defined(_WIN32)

namespace {

bool MarkForDeletion(HANDLE handle, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Why the existing file target may not be replaced, or empty; target becomes the file's final
// path, links resolved, where the system can tell it.
std::string ReplaceProblem(std::filesystem::path& target) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return "";
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return "it is a folder";
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return "the file is write-protected (read-only), so it is left as it is";
  }
  HANDLE existing =
      CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (existing == INVALID_HANDLE_VALUE) {
    return "the file cannot be opened: " + SystemErrorText(GetLastError());
  }
  std::string problem;
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(existing, &information) != 0 && information.nNumberOfLinks > 1) {
    problem = HardLinkProblem(information.nNumberOfLinks);
  }
  wchar_t final[MAX_PATH * 4];
  const DWORD length = GetFinalPathNameByHandleW(existing, final, MAX_PATH * 4, FILE_NAME_NORMALIZED);
  if (length > 0 && length < MAX_PATH * 4) {
    target = std::wstring(final, length);
  }
  CloseHandle(existing);
  return problem;
}

}  // namespace

PendingFile PendingFile::Create(const std::filesystem::path& path, std::string& problem) {
  PendingFile file;
  file.target_ = path;
  if (!FollowLinks(file.target_, problem)) {
    return file;
  }
  problem = ReplaceProblem(file.target_);
  if (!problem.empty()) {
    return file;
  }
  file.temporary_ = file.target_;
  file.temporary_ += ".partial";
  // Sharing deletion lets Commit rename the file while it is open.
  HANDLE handle = CreateFileW(file.temporary_.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    problem = "cannot write in its folder: " + SystemErrorText(GetLastError());
    return file;
  }
  // From here the system removes the file when its handle closes, however the process ends.
  if (!MarkForDeletion(handle, true)) {
    problem = "cannot mark its temporary for deletion: " + SystemErrorText(GetLastError());
    CloseHandle(handle);
    DeleteFileW(file.temporary_.c_str());
    return file;
  }
  file.handle_ = handle;
  file.open_ = true;
  return file;
}

bool PendingFile::Write(const char* data, std::size_t size) {
  while (size > 0 && writeProblem_.empty()) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (WriteFile(handle_, data, chunk, &written, nullptr) == 0) {
      writeProblem_ = SystemErrorText(GetLastError());
      break;
    }
    data += written;
    size -= written;
  }
  return writeProblem_.empty();
}

std::string PendingFile::Commit() {
  std::string problem = writeProblem_.empty() ? "" : "writing failed: " + writeProblem_;
  if (problem.empty()) {
    std::filesystem::path target = target_;
    problem = ReplaceProblem(target);
  }
  if (problem.empty() && !MarkForDeletion(handle_, false)) {
    problem = "cannot keep the file: " + SystemErrorText(GetLastError());
  }
  if (problem.empty() && MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
    problem = "cannot put the file in place: " + SystemErrorText(GetLastError());
    MarkForDeletion(handle_, true);
  }
  if (problem.empty()) {
    CloseHandle(handle_);
    handle_ = nullptr;
    open_ = false;
    return "";
  }
  Discard();
  return problem;
}

void PendingFile::Discard() {
  if (handle_ != nullptr) {
    CloseHandle(handle_);
    handle_ = nullptr;
  }
  open_ = false;
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      handle_(std::exchange(other.handle_, nullptr)),
      open_(std::exchange(other.open_, false)),
      writeProblem_(std::move(other.writeProblem_)) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    Discard();
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    handle_ = std::exchange(other.handle_, nullptr);
    open_ = std::exchange(other.open_, false);
    writeProblem_ = std::move(other.writeProblem_);
  }
  return *this;
}

#else

namespace {

// The named temporaries that exist now, as copies a signal handler may hand to unlink: those
// of a file system without unnamed files for the whole run, and any file's for the moment of
// its Commit. A run that fails, exits, or is ended by a signal it can catch removes them.
constexpr std::size_t kMostTemporaries = 32;
std::array<std::atomic<char*>, kMostTemporaries> temporaries{};

void RemoveTemporaries() {
  for (auto& slot : temporaries) {
    if (char* name = slot.exchange(nullptr)) {
      unlink(name);
    }
  }
}

// Every signal whose default action ends the process and that a handler can see.
const int kCleanupSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS, SIGFPE,  SIGUSR1,
                               SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGSYS, SIGPROF, SIGVTALRM};
struct sigaction previousActions[std::size(kCleanupSignals)];

extern "C" void RemoveTemporariesOnSignal(int signal, siginfo_t* information, void* /*context*/) {
  RemoveTemporaries();
  // The action there was before, a sanitizer's report or the default end, takes the signal
  // next: raised again, or met again when the faulting instruction runs once more.
  for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
    if (kCleanupSignals[i] == signal) {
      sigaction(signal, &previousActions[i], nullptr);
    }
  }
  const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE;
  if (!fault || information == nullptr || information->si_code <= 0) {
    raise(signal);
  }
}

void InstallCleanup() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    std::atexit(RemoveTemporaries);
    EnsureSignalStack();
    // A signal the run was started with ignored (SIGINT for a background job) stays ignored.
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
      sigaction(kCleanupSignals[i], nullptr, &previousActions[i]);
      if (previousActions[i].sa_handler == SIG_IGN) {
        continue;
      }
      struct sigaction action {};
      action.sa_sigaction = RemoveTemporariesOnSignal;
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      sigemptyset(&action.sa_mask);
      sigaction(kCleanupSignals[i], &action, nullptr);
    }
  });
}

void Track(const std::filesystem::path& temporary) {
  InstallCleanup();
  char* name = strdup(temporary.c_str());
  for (auto& slot : temporaries) {
    char* none = nullptr;
    if (name != nullptr && slot.compare_exchange_strong(none, name)) {
      return;
    }
  }
  std::free(name);
}

void Untrack(const std::filesystem::path& temporary) {
  for (auto& slot : temporaries) {
    char* name = slot.load();
    if (name != nullptr && temporary == name && slot.compare_exchange_strong(name, nullptr)) {
      std::free(name);
    }
  }
}

// A file size limit (ulimit -f) is met as a failed write, which names it, rather than as a
// SIGXFSZ that ends the process without a word.
void MeetFileSizeLimitAsAnError() {
  static std::once_flag done;
  std::call_once(done, [] {
    struct sigaction current {};
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      signal(SIGXFSZ, SIG_IGN);
    }
  });
}

std::string Reason(int error) { return SystemErrorText(static_cast<unsigned long>(error)); }

std::string Octal(unsigned int mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777u);
  return text;
}

// Why the existing file target may not be replaced, or empty; exists and status say what is there.
std::string ReplaceProblem(const std::filesystem::path& target, bool& exists, struct stat& status) {
  exists = stat(target.c_str(), &status) == 0;
  if (!exists) {
    return errno == ENOENT ? "" : Reason(errno);
  }
  if (S_ISDIR(status.st_mode)) {
    return "it is a folder";
  }
  if (!S_ISREG(status.st_mode)) {
    return "it is not a plain file but a device or a pipe, which an output does not replace";
  }
  // A file no one may write is protected even from those, such as root, whom the system lets.
  if ((status.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) {
    return "the file is write-protected (mode " + Octal(status.st_mode) + "), so it is left as it is";
  }
  if (status.st_nlink > 1) {
    return HardLinkProblem(status.st_nlink);
  }
  return "";
}

// Whether a failed O_TMPFILE open means only that the file system (or the kernel) has no
// unnamed files.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// For the tests of what a file system without unnamed files gets: set, the host makes none.
bool UnnamedFilesTurnedOff() {
  const char* setting = std::getenv("CORVANE_SIM_NO_UNNAMED_FILES");
  return setting != nullptr && *setting != '\0' && std::strcmp(setting, "0") != 0;
}

// Gives the unnamed file descriptor the name name: through /proc, which needs no privilege,
// else by the descriptor itself, which needs CAP_DAC_READ_SEARCH.
bool LinkUnnamed(int descriptor, const std::filesystem::path& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
  if (errno != ENOENT) {
    return false;
  }
  return linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

}  // namespace

PendingFile PendingFile::Create(const std::filesystem::path& path, std::string& problem) {
  PendingFile file;
  file.target_ = path;
  if (!FollowLinks(file.target_, problem)) {
    return file;
  }
  bool exists = false;
  struct stat status {};
  problem = ReplaceProblem(file.target_, exists, status);
  if (!problem.empty()) {
    return file;
  }
  file.keepMode_ = exists;
  file.mode_ = exists ? status.st_mode & 07777u : 0;
  MeetFileSizeLimitAsAnError();
  const std::filesystem::path folder = file.target_.has_parent_path() ? file.target_.parent_path() : ".";
  int descriptor = -1;
  if (!UnnamedFilesTurnedOff()) {
    descriptor = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (descriptor < 0 && !NoUnnamedFiles(errno)) {
      problem = "cannot write in its folder: " + Reason(errno);
      return file;
    }
  }
  file.unnamed_ = descriptor >= 0;
  if (!file.unnamed_) {
    file.temporary_ = file.target_;
    file.temporary_ += ".partial";
    descriptor = open(file.temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (descriptor < 0) {
      problem = "cannot write " + Utf8Name(file.temporary_.filename()) + " beside it: " + Reason(errno);
      return file;
    }
    Track(file.temporary_);
  }
  file.descriptor_ = descriptor;
  file.open_ = true;
  return file;
}

bool PendingFile::Write(const char* data, std::size_t size) {
  while (size > 0 && writeProblem_.empty()) {
    const ssize_t written = write(descriptor_, data, size);
    if (written < 0) {
      if (errno != EINTR) {
        writeProblem_ = Reason(errno);
      }
      continue;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return writeProblem_.empty();
}

std::string PendingFile::Commit() {
  bool exists = false;
  struct stat status {};
  std::string problem =
      writeProblem_.empty() ? ReplaceProblem(target_, exists, status) : "writing failed: " + writeProblem_;
  if (problem.empty() && exists) {
    // The mode of the file there now, which may have changed while the run wrote.
    keepMode_ = true;
    mode_ = status.st_mode & 07777u;
    // The owner too, where the system allows it (it does for root); the mode after it, since a
    // change of owner clears the set-user-ID bit.
    if (fchown(descriptor_, status.st_uid, status.st_gid) != 0) {
      errno = 0;
    }
  }
  if (problem.empty() && keepMode_ && fchmod(descriptor_, mode_) != 0) {
    problem = "cannot give it the mode " + Octal(mode_) + ": " + Reason(errno);
  }
  if (problem.empty() && unnamed_) {
    // A new name is made at once; an existing file is replaced by a rename, which needs a
    // name of the new file's own for the moment between the two calls.
    if (exists || !LinkUnnamed(descriptor_, target_)) {
      if (!exists && errno != EEXIST) {
        problem = "cannot put the file in place: " + Reason(errno);
      } else {
        temporary_ = target_;
        temporary_ += ".partial";
        unlink(temporary_.c_str());  // what a killed run of a named temporary left
        Track(temporary_);
        if (!LinkUnnamed(descriptor_, temporary_) || rename(temporary_.c_str(), target_.c_str()) != 0) {
          problem = "cannot put the file in place: " + Reason(errno);
          unlink(temporary_.c_str());
        }
        Untrack(temporary_);
        temporary_.clear();
      }
    }
  }
  if (problem.empty() && close(std::exchange(descriptor_, -1)) != 0) {
    problem = "writing failed: " + Reason(errno);
  }
  if (problem.empty() && !unnamed_ && rename(temporary_.c_str(), target_.c_str()) != 0) {
    problem = "cannot put the file in place: " + Reason(errno);
  }
  if (problem.empty()) {
    if (!temporary_.empty()) {
      Untrack(temporary_);
      temporary_.clear();
    }
    open_ = false;
    return "";
  }
  Discard();
  return problem;
}

void PendingFile::Discard() {
  if (descriptor_ >= 0) {
    close(std::exchange(descriptor_, -1));
  }
  if (!temporary_.empty()) {
    unlink(temporary_.c_str());
    Untrack(temporary_);
    temporary_.clear();
  }
  open_ = false;
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})),
      descriptor_(std::exchange(other.descriptor_, -1)),
      unnamed_(other.unnamed_),
      mode_(other.mode_),
      keepMode_(other.keepMode_),
      open_(std::exchange(other.open_, false)),
      writeProblem_(std::move(other.writeProblem_)) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    Discard();
    target_ = std::move(other.target_);
    temporary_ = std::exchange(other.temporary_, {});
    descriptor_ = std::exchange(other.descriptor_, -1);
    unnamed_ = other.unnamed_;
    mode_ = other.mode_;
    keepMode_ = other.keepMode_;
    open_ = std::exchange(other.open_, false);
    writeProblem_ = std::move(other.writeProblem_);
  }
  return *this;
}

#endif

PendingFile::~PendingFile() { Discard(); }
