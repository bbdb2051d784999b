#include "sim/platform/pending_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "sim/base/result.h"
#include "sim/platform/system_error_text.h"

#if defined(_WIN32)
#include <windows.h>

#include <cwctype>
#include <random>
#else
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <ucontext.h>
#include <unistd.h>

#include "sim/platform/fault_names.h"
#include "sim/platform/signal_stack.h"
#endif

namespace {

/// How many links in a row a name may lead through, as the system allows on Linux.
constexpr int kMostLinks = 40;

// The temporaries' names: prefix, the hash of the name they stand for, a dash, a random
// number, suffix. Every name of this form is the host's, never an output's.
constexpr std::string_view kTemporaryPrefix = ".corvane-sim-";
constexpr std::string_view kTemporarySuffix = ".partial";
constexpr std::size_t kHexDigits = 16;
constexpr std::size_t kTemporaryNameLength =
    kTemporaryPrefix.size() + kHexDigits + 1 + kHexDigits + kTemporarySuffix.size();
/// How many random names are tried before a folder is taken to refuse new files.
constexpr int kTemporaryAttempts = 16;

bool HasTemporaryForm(std::string_view name) {
  return name.size() >= kTemporaryPrefix.size() + kTemporarySuffix.size() &&
         name.substr(0, kTemporaryPrefix.size()) == kTemporaryPrefix &&
         name.substr(name.size() - kTemporarySuffix.size()) == kTemporarySuffix;
}

const char kTemporaryFormProblem[] =
    "its name has the form the host keeps for its temporaries (.corvane-sim-*.partial), which no output may take";

std::string Hex(std::uint64_t value) {
  char text[kHexDigits + 1];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// FNV-1a: the same name gives the same stem in every run, so that a run can tell what an
// earlier run of the same output left.
std::uint64_t NameHash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : name) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return hash;
}

/// The start every temporary of the output named name has.
std::string TemporaryStem(std::string_view name) { return std::string(kTemporaryPrefix) + Hex(NameHash(name)) + "-"; }

std::string TemporaryName(std::string_view name, std::uint64_t number) {
  return TemporaryStem(name) + Hex(number) + std::string(kTemporarySuffix);
}

bool IsTemporaryOf(std::string_view stem, std::string_view entry) {
  return entry.size() == kTemporaryNameLength && entry.substr(0, stem.size()) == stem && HasTemporaryForm(entry);
}

std::string HardLinkProblem(unsigned long long names) {
  return "the file has " + std::to_string(names) +
         " names (hard links): a new file under this one would part it from the others, which would keep the "
         "old content, so it is left as it is";
}

const char kTooLongProblem[] = "its name is longer than its folder allows";

}  // namespace

#if defined(_WIN32)

namespace {

std::wstring Folded(std::wstring name) {
  for (wchar_t& c : name) {
    c = static_cast<wchar_t>(std::towlower(c));
  }
  return name;
}

std::uint64_t RandomNumber() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

// The name the file calls take: absolute, and past MAX_PATH in the form that lifts the limit.
std::filesystem::path FixedPath(const std::filesystem::path& path) {
  std::filesystem::path absolute = std::filesystem::absolute(path).lexically_normal();
  absolute.make_preferred();
  const std::wstring& text = absolute.native();
  constexpr std::size_t kRoomForATemporary = 64;
  if (text.size() + kRoomForATemporary >= MAX_PATH && text.rfind(L"\\\\", 0) != 0) {
    return std::filesystem::path(L"\\\\?\\" + text);
  }
  return absolute;
}

// The file path leads to: the symbolic links its last part names followed, as opening it for
// writing follows them. A name that leads nowhere yet is the file to create.
Status FollowLinks(std::filesystem::path& path) {
  for (int links = 0; links < kMostLinks; ++links) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
      return Ok();
    }
    if (error) {
      return Fail(error.message());
    }
    if (status.type() != std::filesystem::file_type::symlink) {
      return Ok();
    }
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) {
      return Fail("its link cannot be read: " + error.message());
    }
    path = FixedPath(target.is_absolute() ? target : path.parent_path() / target);
  }
  return Fail("it leads through too many symbolic links");
}

bool MarkForDeletion(HANDLE handle, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Whether the file target, if there is one, may be replaced; target becomes the file's final
// path, links resolved, where the system can tell it.
Status Replaceable(std::filesystem::path& target) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return Ok();
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Fail("it is a folder");
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return Fail("the file is write-protected (read-only), so it is left as it is");
  }
  HANDLE existing =
      CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (existing == INVALID_HANDLE_VALUE) {
    return Fail("the file cannot be opened: " + LastErrorText());
  }
  Status replaceable = Ok();
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileInformationByHandle(existing, &information) != 0 && information.nNumberOfLinks > 1) {
    replaceable = Fail(HardLinkProblem(information.nNumberOfLinks));
  }
  wchar_t final[MAX_PATH * 4];
  const DWORD length = GetFinalPathNameByHandleW(existing, final, MAX_PATH * 4, FILE_NAME_NORMALIZED);
  if (length > 0 && length < MAX_PATH * 4) {
    target = std::wstring(final, length);
  }
  CloseHandle(existing);
  return replaceable;
}

// Removes the temporaries an earlier run of this output left (it was ended between the two
// calls that put it in place); one that a running process holds open is left to it.
void RemoveLeftTemporaries(const std::filesystem::path& target) {
  const std::filesystem::path folder = target.parent_path();
  const std::string stem = TemporaryStem(target.filename().u8string());
  const std::wstring pattern = (folder / (stem + "*" + std::string(kTemporarySuffix))).wstring();
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return;
  }
  do {
    const std::filesystem::path entry = folder / found.cFileName;
    if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        !IsTemporaryOf(stem, entry.filename().u8string())) {
      continue;
    }
    // Opened without sharing, so only a file no process holds; deleted as the handle closes.
    HANDLE left = CreateFileW(entry.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (left != INVALID_HANDLE_VALUE) {
      CloseHandle(left);
    }
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
}

}  // namespace

Status PendingFile::Locate(const std::filesystem::path& path) {
  target_ = FixedPath(path);
  if (const Status followed = FollowLinks(target_); !followed) {
    return followed.problem();
  }
  const std::wstring name = target_.filename().wstring();
  return name.empty() || name == L"." || name == L".." ? Fail("it is a folder") : Ok();
}

std::string PendingFile::Name() const { return target_.filename().u8string(); }

Status PendingFile::CheckReplaceable() {
  constexpr std::size_t kLongestName = 255;
  if (target_.filename().wstring().size() > kLongestName) {
    return Fail(kTooLongProblem);
  }
  if (const Status replaceable = Replaceable(target_); !replaceable) {
    return replaceable.problem();
  }
  identity_ = Folded(target_.wstring());
  return Ok();
}

Status PendingFile::OpenTemporary() {
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < kTemporaryAttempts && error == ERROR_FILE_EXISTS; ++attempt) {
    temporary_ = target_.parent_path() / TemporaryName(Name(), RandomNumber());
    // A new file only, never through a link planted under the name; sharing deletion lets
    // Place rename it while it is open.
    handle = CreateFileW(temporary_.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    return Fail("cannot write in its folder: " + SystemErrorText(error));
  }
  // From here the system removes the file when its handle closes, however the process ends.
  if (!MarkForDeletion(handle, true)) {
    Problem problem = Fail("cannot mark its temporary for deletion: " + LastErrorText());
    CloseHandle(handle);
    DeleteFileW(temporary_.c_str());
    return problem;
  }
  handle_ = handle;
  return Ok();
}

Result<std::size_t> PendingFile::WriteSome(const char* data, std::size_t size) {
  DWORD written = 0;
  if (WriteFile(handle_, data, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), &written, nullptr) == 0) {
    return Fail(LastErrorText());
  }
  return std::size_t{written};
}

bool PendingFile::SameFileAs(const PendingFile& other) const { return identity_ == other.identity_; }

Status PendingFile::Complete() {
  std::filesystem::path target = target_;
  if (const Status replaceable = Replaceable(target); !replaceable) {
    return replaceable.problem();
  }
  return FlushFileBuffers(handle_) != 0 ? Ok() : Fail("writing failed: " + LastErrorText());
}

Status PendingFile::PutInPlace() {
  if (!MarkForDeletion(handle_, false)) {
    return Fail("cannot keep the file: " + LastErrorText());
  }
  if (MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    Problem problem = Fail("cannot put the file in place: " + LastErrorText());
    MarkForDeletion(handle_, true);
    return problem;
  }
  return Ok();
}

void PendingFile::Settle() {
  if (!placed_) {
    return;
  }
  CloseHandle(handle_);
  handle_ = nullptr;
  placed_ = false;
  RemoveLeftTemporaries(target_);
}

void PendingFile::Discard() {
  if (handle_ != nullptr) {
    CloseHandle(handle_);
    handle_ = nullptr;
  }
}

HeldSignals::HeldSignals() = default;
HeldSignals::~HeldSignals() = default;

#else

// A named temporary of this run's: which file it is, so that nothing else is ever removed
// under its name, and the name in the folder it was created in.
struct PendingTemporary {
  int folder = -1;
  dev_t device = 0;
  ino_t inode = 0;
  char name[kTemporaryNameLength + 1] = {};
};

namespace {

using Temporary = PendingTemporary;

// The named temporaries that exist now, where a signal handler can find them: those of a file
// system without unnamed files for the whole run, and any file's for the moment it is put in
// place. A run that fails, exits, or is ended by a signal it can catch removes them.
constexpr std::size_t kMostTemporaries = 32;
std::array<std::atomic<Temporary*>, kMostTemporaries> temporaries{};

// Removes the temporary if the file under its name is still the one this run created; only
// calls a signal handler may make.
void RemoveIfOurs(const Temporary& temporary) {
  struct stat status {};
  if (fstatat(temporary.folder, temporary.name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      status.st_dev == temporary.device && status.st_ino == temporary.inode) {
    unlinkat(temporary.folder, temporary.name, 0);
  }
}

// At the end of the process: the records stay, as the process goes.
void RemoveTemporaries() {
  for (auto& slot : temporaries) {
    if (Temporary* temporary = slot.exchange(nullptr)) {
      RemoveIfOurs(*temporary);
    }
  }
}

// Whether the default action of signal ends the process (and a handler may see it): every one
// but those it ignores or stops at, SIGKILL and SIGSTOP, and SIGXFSZ, which is met as a failed
// write. The real-time signals included.
bool EndsTheProcess(int signal) {
  switch (signal) {
    case SIGKILL:
    case SIGSTOP:
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGXFSZ:
      return false;
    default:
      return signal < 32 || (signal >= SIGRTMIN && signal <= SIGRTMAX);
  }
}

struct sigaction previousActions[NSIG];

extern "C" void RemoveTemporariesOnSignal(int signal, siginfo_t* information, void* context) {
  RemoveTemporaries();
  // Every other signal stays blocked after the handler returns, so that the process ends as
  // this first signal ends it, not as one that came meanwhile would.
  if (context != nullptr) {
    auto* interrupted = static_cast<ucontext_t*>(context);
    sigfillset(&interrupted->uc_sigmask);
    sigdelset(&interrupted->uc_sigmask, signal);
  }
  // The action there was before takes the signal next: a handler of its own (the host's crash
  // report, a sanitizer's) called as the system would have called it, with what it says of the
  // signal's sender; the default end by the signal raised again, or met again when the faulting
  // instruction runs once more.
  const struct sigaction previous = previousActions[signal];
  sigaction(signal, &previous, nullptr);
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal, information, context);
    return;
  }
  if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
    return;
  }
  const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE;
  if (!fault || information == nullptr || information->si_code <= 0) {
    raise(signal);
  }
}

/// The user's file-creation mask, as it was when the first output was opened.
mode_t creationMask = 022;

// Before any temporary exists: the handlers that remove them. And a file size limit (ulimit -f)
// is met as a failed write, which names it, rather than as a SIGXFSZ that ends the process
// without a word.
void InstallCleanup() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    std::atexit(RemoveTemporaries);
    EnsureSignalStack();
    // Read by setting it: before the flight, when no module's thread can be creating files.
    creationMask = umask(0);
    umask(creationMask);
    for (int signal = 1; signal < NSIG; ++signal) {
      if (!EndsTheProcess(signal) || sigaction(signal, nullptr, &previousActions[signal]) != 0 ||
          previousActions[signal].sa_handler == SIG_IGN) {
        // A signal the run was started with ignored (SIGINT for a background job) stays ignored.
        continue;
      }
      struct sigaction action {};
      action.sa_sigaction = RemoveTemporariesOnSignal;
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      // A second signal waits while the handler runs.
      sigfillset(&action.sa_mask);
      sigaction(signal, &action, nullptr);
    }
    struct sigaction fileSizeLimit {};
    if (sigaction(SIGXFSZ, nullptr, &fileSizeLimit) == 0 && fileSizeLimit.sa_handler == SIG_DFL) {
      signal(SIGXFSZ, SIG_IGN);
    }
  });
}

void Track(Temporary* temporary) {
  for (auto& slot : temporaries) {
    Temporary* none = nullptr;
    if (slot.compare_exchange_strong(none, temporary)) {
      return;
    }
  }
}

// Whether the record was still tracked (not taken by a handler at the end of the process).
bool Untrack(Temporary* temporary) {
  for (auto& slot : temporaries) {
    Temporary* expected = temporary;
    if (slot.compare_exchange_strong(expected, nullptr)) {
      return true;
    }
  }
  return false;
}

std::string Octal(unsigned int mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", mode & 07777u);
  return text;
}

std::uint32_t RandomNumber() {
  std::uint32_t value = 0;
  if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) {
    // No entropy to be had: names still differ between processes and attempts, and O_EXCL
    // keeps a planted file from being taken for ours.
    static std::atomic<std::uint64_t> counter{0};
    value = static_cast<std::uint32_t>(NameHash(std::to_string(getpid()) + ":" + std::to_string(counter++) + ":" +
                                                std::to_string(reinterpret_cast<std::uintptr_t>(&value))));
  }
  return value;
}

// The random half of a temporary's name: a random number, and a key of it and the file the
// name is given to, by which a later run tells a temporary of the host's from any other file
// under a name of that form (a user's copy, another file planted there).
std::uint64_t KeyedNumber(std::uint32_t random, dev_t device, ino_t inode) {
  const std::uint64_t key =
      NameHash(std::to_string(random) + ":" + std::to_string(device) + ":" + std::to_string(inode));
  return (static_cast<std::uint64_t>(random) << 32) | (key & 0xffffffffu);
}

bool IsKeyedFor(std::string_view name, dev_t device, ino_t inode) {
  const std::string digits(name.substr(name.size() - kTemporarySuffix.size() - kHexDigits, kHexDigits));
  char* end = nullptr;
  const std::uint64_t number = std::strtoull(digits.c_str(), &end, 16);
  return end == digits.c_str() + digits.size() &&
         KeyedNumber(static_cast<std::uint32_t>(number >> 32), device, inode) == number;
}

// Whether entry is another user's (not the folder owner's either) in a folder where every
// sticky-folder rule of the kernel applies: anyone may make names there, and only a name's
// owner (or the folder's) may remove it.
bool ForeignInAStickyFolder(const struct stat& entry, const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0 && entry.st_uid != geteuid() &&
         entry.st_uid != folder.st_uid;
}

// Whether the link part in folder, whose status is link, is followed: not a link of another
// user in a sticky, public folder (whatever the kernel's own fs.protected_symlinks says), nor a
// link of /proc, which stands for an open file rather than for a name.
Status Followable(int folder, const std::string& part, const struct stat& link) {
  struct statfs system {};
  if (fstatfs(folder, &system) == 0 && system.f_type == PROC_SUPER_MAGIC) {
    return Fail("it leads through " + part + ", a link of /proc, which stands for an open file rather than a name");
  }
  struct stat folderStatus {};
  if (fstat(folder, &folderStatus) != 0) {
    return Fail("its folder cannot be read: " + LastErrorText());
  }
  if (ForeignInAStickyFolder(link, folderStatus)) {
    return Fail("it leads through " + part + ", a symbolic link of another user (uid " + std::to_string(link.st_uid) +
                ") in a sticky folder that everyone may write in, which the host does not follow");
  }
  return Ok();
}

// The parts of a name between its slashes, the last first.
void PushParts(const std::string& text, std::vector<std::string>& parts) {
  std::vector<std::string> in;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t slash = std::min(text.find('/', start), text.size());
    if (slash > start) {
      in.push_back(text.substr(start, slash - start));
    }
    start = slash + 1;
  }
  parts.insert(parts.end(), in.rbegin(), in.rend());
}

// Where a name leads: the folder, open, and the name of the file in it.
struct Location {
  int folder = -1;
  std::string name;
};

// Where writing path ends: every symbolic link on the way followed, in the folders and at the
// last part alike, as opening the name for writing would follow them, but never one that
// Followable refuses. A name that leads nowhere yet (a new file, a link to a file not yet
// there) is the file to create.
Result<Location> Resolve(const std::string& path) {
  if (path.empty()) {
    return Fail("it names no file");
  }
  if (path.back() == '/') {
    return Fail("it names a folder, not a file");
  }
  std::vector<std::string> parts;
  PushParts(path, parts);
  int current = open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  const auto fail = [&current](std::string problem) {
    if (current >= 0) {
      close(current);
    }
    return Fail(std::move(problem));
  };
  const auto cannotWrite = [&fail] { return fail("cannot write in its folder: " + LastErrorText()); };
  if (current < 0) {
    return cannotWrite();
  }
  int links = 0;
  while (!parts.empty()) {
    const std::string part = std::move(parts.back());
    parts.pop_back();
    const bool last = parts.empty();
    if (part == "." || part == "..") {
      if (last) {
        return fail("it names a folder, not a file");
      }
      if (part == ".") {
        continue;
      }
    }
    struct stat entry {};
    if (fstatat(current, part.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
      if (last && errno == ENOENT) {
        return Location{current, part};
      }
      if (errno == ENAMETOOLONG) {
        return fail(kTooLongProblem);
      }
      return last ? fail(LastErrorText()) : cannotWrite();
    }
    if (!S_ISLNK(entry.st_mode)) {
      if (last) {
        return Location{current, part};
      }
      const int next = openat(current, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) {
        return cannotWrite();
      }
      close(current);
      current = next;
      continue;
    }
    if (++links > kMostLinks) {
      return fail("it leads through too many symbolic links");
    }
    if (const Status followable = Followable(current, part, entry); !followable) {
      return fail(followable.error());
    }
    char target[PATH_MAX];
    const ssize_t length = readlinkat(current, part.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
      return fail("its link " + part +
                  " cannot be read: " + (length < 0 ? LastErrorText() : SystemErrorText(ENAMETOOLONG)));
    }
    const std::string text(target, static_cast<std::size_t>(length));
    if (last && text.back() == '/') {
      return fail("it leads to a folder, not a file");
    }
    PushParts(text, parts);
    if (text.front() == '/') {
      close(current);
      current = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (current < 0) {
        return cannotWrite();
      }
    }
    if (parts.empty()) {
      return fail("it leads to a folder, not a file");
    }
  }
  return fail("it names a folder, not a file");
}

// The file system's own flags of the file open as descriptor (chattr): 0 where it keeps none.
unsigned int FileFlags(int descriptor) {
  int flags = 0;
  return descriptor >= 0 && ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0 ? static_cast<unsigned int>(flags) : 0u;
}

// Whether the file name names in folder, if there is one, may be replaced; exists and status say
// what is there.
Status Replaceable(int folder, const std::string& name, bool& exists, struct stat& status) {
  exists = fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists) {
    return errno == ENOENT ? Ok() : Fail(errno == ENAMETOOLONG ? kTooLongProblem : LastErrorText());
  }
  if (S_ISDIR(status.st_mode)) {
    return Fail("it is a folder");
  }
  if (S_ISLNK(status.st_mode)) {
    return Fail("a symbolic link has taken its place since the run began, so it is left as it is");
  }
  if (!S_ISREG(status.st_mode)) {
    return Fail("it is not a plain file but a device or a pipe, which an output does not replace");
  }
  struct stat folderStatus {};
  if (fstat(folder, &folderStatus) == 0 && ForeignInAStickyFolder(status, folderStatus)) {
    return Fail("the file belongs to another user (uid " + std::to_string(status.st_uid) +
                ") in a sticky folder that everyone may write in, so it is left as it is");
  }
  const int opened = openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  const unsigned int flags = FileFlags(opened);
  if (opened >= 0) {
    close(opened);
  }
  if ((flags & FS_IMMUTABLE_FL) != 0) {
    return Fail("the file is immutable (chattr +i), so it is left as it is");
  }
  if ((flags & FS_APPEND_FL) != 0) {
    return Fail("the file is append-only (chattr +a), so it is left as it is");
  }
  // A file no one may write is protected even from those, such as root, whom the system lets.
  if ((status.st_mode & 0222) == 0) {
    return Fail("the file is write-protected (mode " + Octal(status.st_mode) + "), so it is left as it is");
  }
  if (faccessat(folder, name.c_str(), W_OK, 0) != 0) {
    if (errno == EROFS) {
      return Fail("its file system is mounted read-only, so it is left as it is");
    }
    return Fail("the user may not write it (mode " + Octal(status.st_mode) + ", owner uid " +
                std::to_string(status.st_uid) + "), so it is left as it is");
  }
  if (status.st_nlink > 1) {
    return Fail(HardLinkProblem(status.st_nlink));
  }
  return Ok();
}

// Whether a failed O_TMPFILE open means only that the file system (or the kernel) has no
// unnamed files.
bool NoUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// For the tests of what a file system without unnamed files gets: set, the host makes none.
bool UnnamedFilesTurnedOff() {
  const char* setting = std::getenv("CORVANE_SIM_NO_UNNAMED_FILES");
  return setting != nullptr && *setting != '\0' && std::strcmp(setting, "0") != 0;
}

// Whether an unnamed file can be given a name later: through /proc, which needs no privilege,
// or by its descriptor, which needs CAP_DAC_READ_SEARCH (root has it).
bool UnnamedFilesCanBeNamed(int descriptor) {
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  return access(self.c_str(), F_OK) == 0 || geteuid() == 0;
}

// Gives the unnamed file descriptor the name name in folder; false with errno set.
bool LinkUnnamed(int descriptor, int folder, const char* name) {
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  if (linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
  if (errno != ENOENT) {
    return false;
  }
  return linkat(descriptor, "", folder, name, AT_EMPTY_PATH) == 0;
}

// A temporary of the output name in folder, under the first name of a number that make(temporary)
// can create: tracked, or null with errno set if make failed otherwise than by finding the name
// taken, or found every name it tried taken. Call with the signals held.
template <class Number, class Make>
Temporary* NewTemporary(int folder, const std::string& name, Number number, Make make) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    auto* temporary = new Temporary;
    temporary->folder = folder;
    const std::string chosen = TemporaryName(name, number());
    std::memcpy(temporary->name, chosen.c_str(), chosen.size() + 1);
    if (make(*temporary)) {
      Track(temporary);
      return temporary;
    }
    const int error = errno;
    delete temporary;
    if (error != EEXIST) {
      errno = error;
      return nullptr;
    }
  }
  errno = EEXIST;
  return nullptr;
}

// Gives the file open as descriptor a temporary name of the output name in folder: by link
// if the file has no name yet, else by renaming from the name it was created under (from). The
// name's number is keyed to the file. Null with errno set if no name could be made; call with
// the signals held.
Temporary* NameTemporary(int folder, const std::string& name, int descriptor, const char* from) {
  struct stat file {};
  if (fstat(descriptor, &file) != 0) {
    return nullptr;
  }
  return NewTemporary(
      folder, name, [&file] { return KeyedNumber(RandomNumber(), file.st_dev, file.st_ino); },
      [&](Temporary& temporary) {
        temporary.device = file.st_dev;
        temporary.inode = file.st_ino;
        return from == nullptr ? LinkUnnamed(descriptor, folder, temporary.name)
                               : renameat2(folder, from, folder, temporary.name, RENAME_NOREPLACE) == 0;
      });
}

// Creates the named temporary of the output name in folder, private to the user until it is
// finished: under a name nobody can guess, made only if nothing is there, and then keyed to
// the file. Null with errno set if none could be made; call with the signals held.
Temporary* CreateTemporary(int folder, const std::string& name, int& descriptor) {
  Temporary* created = NewTemporary(
      folder, name, [] { return (std::uint64_t{RandomNumber()} << 32) | RandomNumber(); },
      [&](Temporary& temporary) {
        descriptor = openat(folder, temporary.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat file {};
        if (descriptor < 0 || fstat(descriptor, &file) != 0) {
          return false;
        }
        temporary.device = file.st_dev;
        temporary.inode = file.st_ino;
        return true;
      });
  if (created == nullptr) {
    return nullptr;
  }
  // Held for the run: a later run leaves this temporary alone while this one lives.
  flock(descriptor, LOCK_EX | LOCK_NB);
  Temporary* keyed = NameTemporary(folder, name, descriptor, created->name);
  if (keyed == nullptr) {
    // Kept under the first name, which only this run removes.
    return created;
  }
  Untrack(created);
  delete created;
  return keyed;
}

// Removes the temporary if it is still this run's file, and forgets it.
void RemoveTemporary(Temporary* temporary) {
  if (Untrack(temporary)) {
    RemoveIfOurs(*temporary);
    delete temporary;
  }
}

// Forgets the temporary, which now has the output's name.
void ForgetTemporary(Temporary* temporary) {
  if (Untrack(temporary)) {
    delete temporary;
  }
}

// Removes the temporaries an earlier run of the output name left in folder (it was ended
// between the two calls that put it in place): files of the user under that name's stem whose
// number is keyed to them, with no other name, that no process has open and no running host
// holds. Nothing is opened before it is seen to be such a file.
void RemoveLeftTemporaries(int folder, const std::string& name) {
  const int listed = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = listed >= 0 ? fdopendir(listed) : nullptr;
  if (entries == nullptr) {
    if (listed >= 0) {
      close(listed);
    }
    return;
  }
  const std::string stem = TemporaryStem(name);
  while (const dirent* entry = readdir(entries)) {
    struct stat named {};
    if (!IsTemporaryOf(stem, entry->d_name) || fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(named.st_mode) || named.st_uid != geteuid() || named.st_nlink != 1 ||
        !IsKeyedFor(entry->d_name, named.st_dev, named.st_ino)) {
      continue;
    }
    const int left = openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat status {};
    // A write lease is granted only where no other process has the file open.
    if (left >= 0 && fstat(left, &status) == 0 && status.st_ino == named.st_ino && status.st_dev == named.st_dev &&
        flock(left, LOCK_EX | LOCK_NB) == 0 && fcntl(left, F_SETLEASE, F_WRLCK) == 0) {
      unlinkat(folder, entry->d_name, 0);
      fcntl(left, F_SETLEASE, F_UNLCK);
    }
    if (left >= 0) {
      close(left);
    }
  }
  closedir(entries);
}

// Whether the name in folder is the file open as descriptor.
bool NameIsTheFile(int folder, const char* name, int descriptor) {
  struct stat named {};
  struct stat file {};
  return fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(descriptor, &file) == 0 &&
         named.st_dev == file.st_dev && named.st_ino == file.st_ino;
}

const char kTakenOverProblem[] =
    "another file took the place of its temporary during the run, so that file is not put in its place";

// Renames the temporary of the file open as descriptor to name in folder, if the temporary is
// still that file. Its record goes either way, and the temporary with it where the rename
// failed.
Status RenameIntoPlace(Temporary* temporary, int folder, const std::string& name, int descriptor) {
  if (!NameIsTheFile(folder, temporary->name, descriptor)) {
    ForgetTemporary(temporary);
    return Fail(kTakenOverProblem);
  }
  if (renameat(folder, temporary->name, folder, name.c_str()) != 0) {
    Problem problem = Fail("cannot put the file in place: " + LastErrorText());
    RemoveTemporary(temporary);
    return problem;
  }
  ForgetTemporary(temporary);
  return Ok();
}

}  // namespace

Status PendingFile::Locate(const std::filesystem::path& path) {
  InstallCleanup();
  Result<Location> location = Resolve(path.string());
  if (!location) {
    return location.problem();
  }
  name_ = std::move(location->name);
  // Readable where the user may read it, so that it can be flushed and listed.
  folder_ = openat(location->folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) {
    folder_ = location->folder;
  } else {
    close(location->folder);
  }
  struct stat folderStatus {};
  fstat(folder_, &folderStatus);
  folderDevice_ = folderStatus.st_dev;
  folderInode_ = folderStatus.st_ino;
  return Ok();
}

std::string PendingFile::Name() const { return name_; }

Status PendingFile::CheckReplaceable() {
  struct stat status {};
  if (const Status replaceable = Replaceable(folder_, name_, replaces_, status); !replaceable) {
    return replaceable.problem();
  }
  if (replaces_) {
    fileDevice_ = status.st_dev;
    fileInode_ = status.st_ino;
  }
  return Ok();
}

Status PendingFile::OpenTemporary() {
  if (!UnnamedFilesTurnedOff()) {
    // Private to the user until it is finished, whatever the mode it is given then.
    descriptor_ = openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor_ < 0 && !NoUnnamedFiles(errno)) {
      return Fail("cannot write in its folder: " + LastErrorText());
    }
    if (descriptor_ >= 0 && !UnnamedFilesCanBeNamed(descriptor_)) {
      close(std::exchange(descriptor_, -1));
    }
  }
  unnamed_ = descriptor_ >= 0;
  // In a folder that only takes new names, no name can be replaced or renamed.
  if ((FileFlags(folder_) & FS_APPEND_FL) != 0 && (replaces_ || !unnamed_)) {
    return Fail("its folder is append-only (chattr +a), so no file there can be replaced");
  }
  if (!unnamed_) {
    const HeldSignals held;
    temporary_ = CreateTemporary(folder_, name_, descriptor_);
    if (temporary_ == nullptr) {
      return Fail("cannot write a temporary file in its folder: " + LastErrorText());
    }
  }
  return Ok();
}

Result<std::size_t> PendingFile::WriteSome(const char* data, std::size_t size) {
  const ssize_t written = write(descriptor_, data, size);
  if (written < 0) {
    return errno == EINTR ? Result<std::size_t>(0) : Fail(LastErrorText());
  }
  return static_cast<std::size_t>(written);
}

bool PendingFile::SameFileAs(const PendingFile& other) const {
  if (folderDevice_ == other.folderDevice_ && folderInode_ == other.folderInode_ && name_ == other.name_) {
    return true;
  }
  return fileInode_ != 0 && fileDevice_ == other.fileDevice_ && fileInode_ == other.fileInode_;
}

Status PendingFile::Complete() {
  struct stat status {};
  if (const Status replaceable = Replaceable(folder_, name_, replaces_, status); !replaceable) {
    return replaceable.problem();
  }
  unsigned int mode = 0666u & ~static_cast<unsigned int>(creationMask);
  if (replaces_) {
    // The owner of the file there now, where the system allows it (it does for root), then its
    // mode, which may have changed while the run wrote; a set-user-ID or set-group-ID bit is
    // not given to what the output writes, and a group that could not be kept may read none.
    if (fchown(descriptor_, status.st_uid, status.st_gid) != 0) {
      errno = 0;
    }
    mode = status.st_mode & 01777u;
    struct stat written {};
    if (fstat(descriptor_, &written) == 0 && written.st_gid != status.st_gid) {
      mode &= ~0070u;
    }
  }
  if (fchmod(descriptor_, mode) != 0) {
    const std::string reason = LastErrorText();
    return Fail("cannot give it the mode " + Octal(mode) + ": " + reason);
  }
  // The file on the disk, and a temporary's own name, made at the start, too.
  if (fsync(descriptor_) != 0 || (!unnamed_ && fsync(folder_) != 0 && errno != EBADF && errno != EINVAL)) {
    return Fail("writing failed: " + LastErrorText());
  }
  return Ok();
}

Status PendingFile::PutInPlace() {
  Status placed = Ok();
  if (!unnamed_) {
    placed = temporary_ == nullptr ? Fail(kTakenOverProblem)
                                   : RenameIntoPlace(std::exchange(temporary_, nullptr), folder_, name_, descriptor_);
  } else if (replaces_ || !LinkUnnamed(descriptor_, folder_, name_.c_str())) {
    // A new name is made at once; an existing file is replaced by a rename, which needs a
    // name of the new file's own for the moment between the two calls.
    if (!replaces_ && errno != EEXIST) {
      return Fail("cannot put the file in place: " + LastErrorText());
    }
    if (!replaces_) {
      // A file came since the run's last look: replaced only if any file there may be.
      placed = CheckReplaceable();
    }
    if (placed) {
      Temporary* temporary = NameTemporary(folder_, name_, descriptor_, nullptr);
      placed = temporary == nullptr ? Fail("cannot put the file in place: " + LastErrorText())
                                    : RenameIntoPlace(temporary, folder_, name_, descriptor_);
    }
  }
  if (placed && !NameIsTheFile(folder_, name_.c_str(), descriptor_)) {
    return Fail(kTakenOverProblem);
  }
  return placed;
}

void PendingFile::Settle() {
  if (!placed_) {
    return;
  }
  // The new name on the disk too; the file's own content is there since Finish.
  fsync(folder_);
  close(std::exchange(descriptor_, -1));
  RemoveLeftTemporaries(folder_, name_);
  close(std::exchange(folder_, -1));
  placed_ = false;
}

void PendingFile::Discard() {
  if (temporary_ != nullptr) {
    RemoveTemporary(std::exchange(temporary_, nullptr));
  }
  if (descriptor_ >= 0) {
    close(std::exchange(descriptor_, -1));
  }
  if (folder_ >= 0) {
    close(std::exchange(folder_, -1));
  }
  placed_ = false;
}

HeldSignals::HeldSignals() {
  // Every signal but those a fault raises: those cannot wait.
  sigset_t outside;
  sigfillset(&outside);
  for (int fault : kFaultSignals) {
    sigdelset(&outside, fault);
  }
  pthread_sigmask(SIG_BLOCK, &outside, &before_);
}

HeldSignals::~HeldSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

#endif

Result<PendingFile> PendingFile::Create(const std::filesystem::path& path) {
  PendingFile file;
  if (const Status located = file.Locate(path); !located) {
    return located.problem();
  }
  if (HasTemporaryForm(file.Name())) {
    return Fail(kTemporaryFormProblem);
  }
  if (const Status replaceable = file.CheckReplaceable(); !replaceable) {
    return replaceable.problem();
  }
  if (const Status opened = file.OpenTemporary(); !opened) {
    return opened.problem();
  }
  return file;
}

Status PendingFile::Write(const char* data, std::size_t size) {
  while (size > 0 && written_) {
    const Result<std::size_t> some = WriteSome(data, size);
    if (some) {
      data += *some;
      size -= *some;
    } else {
      written_ = some.problem();
    }
  }
  return written_;
}

Status PendingFile::Finish() {
  return Ended(written_ ? Complete() : Fail("writing failed: " + written_.error()), finished_);
}

Status PendingFile::Place() { return Ended(finished_ ? PutInPlace() : Fail("it was not finished"), placed_); }

Status PendingFile::Ended(Status step, bool& done) {
  if (step) {
    done = true;
  } else {
    Discard();
  }
  return step;
}

Status PendingFile::Commit() {
  Status committed = Finish();
  if (committed) {
    const HeldSignals held;
    committed = Place();
  }
  Settle();
  return committed;
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : PendingFileState(std::exchange(static_cast<PendingFileState&>(other), PendingFileState{})) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
  if (this != &other) {
    Discard();
    static_cast<PendingFileState&>(*this) = std::exchange(static_cast<PendingFileState&>(other), PendingFileState{});
  }
  return *this;
}

PendingFile::~PendingFile() { Discard(); }
