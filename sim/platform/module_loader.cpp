#include "sim/platform/module_loader.h"

#include <string_view>
#include <utility>

#include "sim/base/number_format.h"
#include "sim/base/text_fields.h"
#include "sim/platform/crash_report.h"
#include "sim/platform/file_contents.h"
#include "sim/platform/module_file_check.h"
#include "sim/platform/system_error_text.h"
#include "sim/platform/utf8_names.h"

#if defined(_WIN32)
#include <windows.h>

#include "binding/loaded_exports.h"
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>
#endif

namespace {

// The line for a module file the host cannot open or hold as it must: what the module file's
// own reading says of it where that fails too (no such file, a folder), which a user knows
// better than a system's error; else what the host could not do, and why.
Problem CannotOpen(const std::filesystem::path& file, const std::string& what, const std::string& why) {
  const Result<std::string> read = ReadModuleFile(file);
  return Fail(!read ? read.error() : Utf8Name(file) + ": " + what + ": " + why);
}

}  // namespace

#if defined(_WIN32)

// Defined from Windows 8's headers on; there from Windows 7 with KB2533623 on.
#if !defined(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000
#endif

namespace {

// Whether SetDefaultDllDirectories took the working folder out of every search of a DLL.
bool librarySearchHardened = false;

// Whether this executable can serve the module's binding, else the line that says why. Windows'
// loader does not say which import is missing, and wine lets a module with a missing import load
// and then stops the process at the first call to it: only a look at the file first tells.
Status ServedBinding(const std::filesystem::path& file, const ModuleBinding& binding) {
  if (!binding.importedFrom.empty()) {
    wchar_t ownPath[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, ownPath, MAX_PATH);
    const std::string own = Utf8Name(std::filesystem::path(std::wstring(ownPath, length)).filename());
    if (lstrcmpiA(own.c_str(), binding.importedFrom.c_str()) != 0) {
      return Fail(Utf8Name(file) + ": takes its host functions from " + Excerpt(binding.importedFrom) +
                  " by name, so it loads into that executable only, not into " + own);
    }
  }
  // The same rules and code as the module's own start-up, against this executable's exports.
  const binding::LoadedImageExports exports(GetModuleHandleW(nullptr));
  const std::vector<NeedVerdict> verdicts = CheckBinding(binding, exports);
  std::vector<const NeedVerdict*> unbound;
  for (const NeedVerdict& verdict : verdicts) {
    if (verdict.resolution == binding::Resolution::Unbindable) {
      unbound.push_back(&verdict);
    }
  }
  // A verdict on the host's callback table names the host's export, not a need of the module's.
  const auto named = [](const NeedVerdict& verdict) {
    return (verdict.hostTable ? "the host's " : "") + Excerpt(verdict.need) + " (" + verdict.text + ")";
  };
  if (unbound.empty()) {
    return Ok();
  }
  if (unbound.size() == 1 && unbound.front()->hostTable) {
    return Fail(Utf8Name(file) + ": cannot be called through this host's callback table in " + AbiName(binding.abi) +
                ": " + named(*unbound.front()));
  }
  if (unbound.size() == 1) {
    return Fail(Utf8Name(file) + ": needs the host function " + Excerpt(unbound.front()->need) + " in " +
                AbiName(binding.abi) + ", which this host cannot serve (" + unbound.front()->text + ")");
  }
  std::string message = Utf8Name(file) + ": needs " + std::to_string(unbound.size()) + " host functions in " +
                        AbiName(binding.abi) + " that this host cannot serve:";
  for (std::size_t i = 0; i < unbound.size(); ++i) {
    message += (i == 0 ? " " : "; ") + named(*unbound[i]);
  }
  return Fail(std::move(message));
}

// The C++ ABI of the module image, if this host can load it and serve its binding; else the
// line that says why.
Result<ModuleAbi> AbiServedHere(const std::filesystem::path& name, const std::string& image) {
  if (image.compare(0, 4,
                    "\x7f"
                    "ELF") == 0) {
    return Fail(Utf8Name(name) +
                ": a module for Linux (an ELF file), which this host cannot load: it loads Windows DLLs");
  }
  const Result<ModuleBinding> binding = ReadModuleBinding(image);
  if (!binding) {
    return Fail(Utf8Name(name) + ": " + binding.error());
  }
  if (Status served = ServedBinding(name, *binding); !served) {
    return served.problem();
  }
  return binding->abi;
}

// The system's loader's handle of the module file, or why it cannot load it.
Result<void*> LoadModule(const std::filesystem::path& name, int& /*descriptor*/) {
  // The module finds libraries next to itself, as the simulator lets it, and else in the
  // system's folders only. An altered search path needs an absolute name: with a relative one
  // the search it alters is undefined.
  const DWORD search = librarySearchHardened ? LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
                                             : LOAD_WITH_ALTERED_SEARCH_PATH;
  HMODULE module = LoadLibraryExW(std::filesystem::absolute(name).wstring().c_str(), nullptr, search);
  if (module == nullptr) {
    return Fail(SystemErrorText(GetLastError()));
  }
  return reinterpret_cast<void*>(module);
}

ModuleLibrary::Function FindSymbol(void* handle, const char* name) {
  return reinterpret_cast<ModuleLibrary::Function>(GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
}

}  // namespace

const char* ModuleLibrary::FileSuffix() { return ".dll"; }

void HardenLibrarySearch() {
  // The application's folder, System32 and the folders added on purpose: never the working
  // folder, where anyone may have left a DLL of a name that the module or the host imports.
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  librarySearchHardened = setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) != 0;
  if (!librarySearchHardened) {
    SetDllDirectoryW(L"");
  }
}

Result<ModuleFile> ModuleFile::Open(const std::filesystem::path& file, Copy /*copy*/) {
  // Held from the check to the load, sharing it with readers only: no writer changes the file,
  // and no rename moves another over its name, until the host's own load has mapped it.
  HANDLE held = CreateFileW(file.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    const DWORD holdError = GetLastError();
    return CannotOpen(file, "cannot hold the module file against changes while it is checked and loaded",
                      SystemErrorText(holdError));
  }
  ModuleFile opened;
  opened.name_ = file;
  opened.held_ = held;
  Result<std::string> read = ReadModuleFile(file);
  if (!read) {
    return read.problem();
  }
  opened.image_ = std::move(*read);
  return opened;
}

void ModuleLibrary::Close() {
  if (handle_ != nullptr) {
    // Its detach path runs in FreeLibrary: a crash there names the module still.
    FreeLibrary(reinterpret_cast<HMODULE>(handle_));
    ForgetModuleCode(handle_);
    handle_ = nullptr;
  }
}

#else

namespace {

// The name by which the platform's loader opens the file that descriptor holds open.
std::string DescriptorPath(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

// The bytes of the file open as descriptor, or why they could not all be read.
Result<std::string> ReadDescriptor(int descriptor) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    return Fail(SystemErrorText(static_cast<unsigned long>(errno)));
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size > kModuleFileLimit) {
    return Fail(CountOf(size, "byte", "bytes") + ", over the limit of " + SizeText(kModuleFileLimit));
  }
  std::string image;
  image.reserve(static_cast<std::size_t>(size));
  char bytes[65536];
  for (off_t at = 0;;) {
    const ssize_t read = pread(descriptor, bytes, sizeof bytes, at);
    if (read == 0) {
      return image;
    }
    if (read < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Fail("cannot read: " + SystemErrorText(static_cast<unsigned long>(errno)));
    }
    if (static_cast<std::uint64_t>(at) + static_cast<std::uint64_t>(read) > kModuleFileLimit) {
      return Fail("larger than the limit of " + SizeText(kModuleFileLimit));
    }
    image.append(bytes, static_cast<std::size_t>(read));
    at += read;
  }
}

// A copy of the file open as descriptor, size bytes, in memory that no process can change:
// sealed against writes and changes of size. -1 where the system makes no such copy (no
// memfd_create, a file over the limit, which the reading then refuses by name).
int SealedCopy(int descriptor, std::uint64_t size) {
  if (size > kModuleFileLimit) {
    return -1;
  }
  const int copy = memfd_create("corvane-sim module", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (copy < 0) {
    return -1;
  }
  off_t from = 0;
  std::uint64_t copied = 0;
  while (copied < size) {
    const ssize_t sent = sendfile(copy, descriptor, &from, static_cast<std::size_t>(size - copied));
    if (sent <= 0) {
      if (sent < 0 && errno == EINTR) {
        continue;
      }
      break;
    }
    copied += static_cast<std::uint64_t>(sent);
  }
  if (copied != size || fcntl(copy, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    close(copy);
    return -1;
  }
  return copy;
}

// The C++ ABI of the module image, if this host can load it: GCC's, the platform's loader
// checking its imports itself; else the line that says why.
Result<ModuleAbi> AbiServedHere(const std::filesystem::path& name, const std::string& image) {
  if (image.compare(0, 2, "MZ") == 0) {
    return Fail(Utf8Name(name) +
                ": a module for Windows (a PE image), which this host cannot load: it loads ELF files");
  }
  return ModuleAbi::Gcc;
}

// The platform's loader's handle of the module file open as descriptor, or why it cannot load it.
// How many other numbers a descriptor is given before its load gives up on a name the loader
// does not hold for another file: far more than a process has modules.
constexpr int kMostRenumberings = 64;

// Whether the module the loader holds under name is the file descriptor is open on (or the name
// is free): a name it holds stands for the module it first loaded by it. Where glibc finds a
// file mapped already under another name, it adds the descriptor's /proc/self/fd name to that
// module, and the name outlives the descriptor: another file opened later on the same number
// would be handed that module, unread.
bool NameLoadsThisFile(const std::string& name, int descriptor) {
  void* known = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (known == nullptr) {
    return true;
  }
  link_map* map = nullptr;
  struct stat module {};
  struct stat file {};
  const bool same = dlinfo(known, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
                    stat(map->l_name, &module) == 0 && fstat(descriptor, &file) == 0 && module.st_dev == file.st_dev &&
                    module.st_ino == file.st_ino;
  dlclose(known);
  return same;
}

// Gives descriptor another number until its name loads its own file. The numbers passed over
// stay open until one is found, so that the system cannot give the same one again.
Status RenumberForItsOwnName(int& descriptor) {
  std::vector<int> passedOver;
  Status result = Ok();
  while (!NameLoadsThisFile(DescriptorPath(descriptor), descriptor)) {
    const int other = passedOver.size() < kMostRenumberings ? fcntl(descriptor, F_DUPFD_CLOEXEC, 0) : -1;
    if (other < 0) {
      result = Fail("the loader holds the name of every descriptor number tried for another module");
      break;
    }
    passedOver.push_back(std::exchange(descriptor, other));
  }
  for (const int number : passedOver) {
    close(number);
  }
  return result;
}

Result<void*> LoadModule(const std::filesystem::path& /*name*/, int& descriptor) {
  if (Status renumbered = RenumberForItsOwnName(descriptor); !renumbered) {
    return renumbered.problem();
  }
  // Local binding keeps two modules' internals apart; their host symbols come from the executable.
  void* handle = dlopen(DescriptorPath(descriptor).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    return Fail(reason != nullptr && *reason != '\0' ? reason : "unknown reason");
  }
  return handle;
}

ModuleLibrary::Function FindSymbol(void* handle, const char* name) {
  void* symbol = dlsym(handle, name);
  ModuleLibrary::Function function = nullptr;
  static_assert(sizeof function == sizeof symbol, "code and data pointers have one size");
  __builtin_memcpy(&function, &symbol, sizeof function);
  return function;
}

}  // namespace

const char* ModuleLibrary::FileSuffix() { return ".so"; }

void HardenLibrarySearch() {}

Result<ModuleFile> ModuleFile::Open(const std::filesystem::path& file, Copy copy) {
  // Opened without waiting (a pipe would block the open) and read only if it is a file.
  const int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat status {};
  if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    const int openError = errno;
    if (descriptor >= 0) {
      close(descriptor);
    }
    return CannotOpen(file, "cannot open the module file",
                      descriptor >= 0 ? "not a file" : SystemErrorText(static_cast<unsigned long>(openError)));
  }
  // A sealed copy: a writer of the file itself (a process that the module's code left behind in
  // its check, a cp over it) changes nothing of what is read and loaded. The file itself is
  // loaded as one module however often it is opened.
  const int sealed = copy == Copy::Sealed ? SealedCopy(descriptor, static_cast<std::uint64_t>(status.st_size)) : -1;
  if (sealed >= 0) {
    close(descriptor);
  }
  return Adopt(file, sealed >= 0 ? sealed : descriptor);
}

Result<ModuleFile> ModuleFile::Adopt(const std::filesystem::path& file, int descriptor) {
  ModuleFile opened;
  opened.name_ = file;
  opened.descriptor_ = descriptor;
  if (access(DescriptorPath(descriptor).c_str(), F_OK) != 0) {
    return Fail(Utf8Name(file) + ": cannot be loaded: the host loads the file it opened and checked as " +
                DescriptorPath(descriptor) + ", and " +
                (errno == ENOENT ? std::string("/proc is not mounted")
                                 : "that fails: " + SystemErrorText(static_cast<unsigned long>(errno))));
  }
  Result<std::string> image = ReadDescriptor(descriptor);
  if (!image) {
    return Fail(Utf8Name(file) + ": cannot read the module file: " + image.error());
  }
  opened.image_ = std::move(*image);
  if (Status checked = CheckModuleBytes(file, opened.image_); !checked) {
    return checked.problem();
  }
  return opened;
}

void ModuleLibrary::Close() {
  if (handle_ != nullptr) {
    // Its destructors and detach path run in dlclose: a crash there names the module still.
    dlclose(handle_);
    ForgetModuleCode(handle_);
    handle_ = nullptr;
    // A module that stays mapped (marked never to be unloaded, or loaded elsewhere as well)
    // keeps the name it was first mapped by. Where that name is this descriptor's, the
    // descriptor stays open with it; where the module was mapped by another name (a path, an
    // earlier descriptor), this load only found it, and its descriptor goes: a host that flies
    // one world after another with a module mapped elsewhere would else leak one each time.
    const std::string name = DescriptorPath(descriptor_);
    bool namedByThisDescriptor = false;
    if (void* still = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD); still != nullptr) {
      link_map* map = nullptr;
      namedByThisDescriptor =
          dlinfo(still, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr && name == map->l_name;
      dlclose(still);
    }
    if (!namedByThisDescriptor) {
      close(descriptor_);
    }
    descriptor_ = -1;
  }
}

#endif

Result<ModuleLibrary> ModuleLibrary::Open(ModuleFile file) {
  const std::filesystem::path& name = file.Name();
  const Result<ModuleAbi> abi = AbiServedHere(name, file.image_);
  if (!abi) {
    return abi.problem();
  }
  // The loader runs the module's load-time code (constructors, DllMain) in the call: a crash
  // there names the module.
  NoteModuleLoading(name);
  const Result<void*> handle = LoadModule(name, file.descriptor_);
  ForgetModuleLoading();
  if (!handle) {
    return Fail("cannot load " + Utf8Name(name) + ": " + handle.error());
  }
  ModuleLibrary library;
  library.handle_ = *handle;
  library.abi_ = *abi;
  library.descriptor_ = std::exchange(file.descriptor_, -1);
  NoteModuleCode(library.handle_, name);
  return library;
}

ModuleLibrary::Function ModuleLibrary::Find(const char* name) const {
  return handle_ == nullptr ? nullptr : FindSymbol(handle_, name);
}

ModuleFile::ModuleFile(ModuleFile&& other) noexcept
    : name_(std::move(other.name_)),
      image_(std::move(other.image_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      held_(std::exchange(other.held_, nullptr)) {}

ModuleFile::~ModuleFile() {
#if defined(_WIN32)
  if (held_ != nullptr) {
    CloseHandle(held_);
  }
#else
  if (descriptor_ >= 0) {
    close(descriptor_);
  }
#endif
}

ModuleLibrary::ModuleLibrary(ModuleLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      abi_(other.abi_),
      descriptor_(std::exchange(other.descriptor_, -1)) {}

ModuleLibrary& ModuleLibrary::operator=(ModuleLibrary&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
    abi_ = other.abi_;
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

ModuleLibrary::~ModuleLibrary() { Close(); }
