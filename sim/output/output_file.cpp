#include "sim/output/output_file.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <mutex>
#include <system_error>
#include <utility>

#include "sim/base/user_error.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// The temporaries of the output files not yet committed, as native strings that a signal
// handler may hand to the system: a run that is interrupted, aborted, or ended by a module's
// own exit() leaves none of them behind, as a failed run does not.
constexpr std::size_t kMostTemporaries = 32;
std::array<std::atomic<const std::filesystem::path::value_type*>, kMostTemporaries> temporaries{};

void RemoveTemporaries() {
  for (auto& slot : temporaries) {
    if (const std::filesystem::path::value_type* name = slot.exchange(nullptr)) {
#if defined(_WIN32)
      _wunlink(name);
#else
      unlink(name);
#endif
    }
  }
}

#if defined(_WIN32)
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGABRT, SIGSEGV};
#else
const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGABRT, SIGSEGV, SIGBUS};
struct sigaction previousActions[std::size(kCleanupSignals)];
#endif

extern "C" void RemoveTemporariesOnSignal(int signal) {
  RemoveTemporaries();
#if defined(_WIN32)
  std::signal(signal, SIG_DFL);
  std::raise(signal);
#else
  // The action there was before, a sanitizer's report or the default end, takes the signal
  // next: raised again, or met again when the faulting instruction runs once more.
  for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
    if (kCleanupSignals[i] == signal) {
      sigaction(signal, &previousActions[i], nullptr);
    }
  }
  if (signal != SIGSEGV && signal != SIGBUS) {
    raise(signal);
  }
#endif
}

void InstallCleanup() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    std::atexit(RemoveTemporaries);
    // A signal the run was started with ignored (SIGINT for a background job) stays ignored.
    for (std::size_t i = 0; i < std::size(kCleanupSignals); ++i) {
#if defined(_WIN32)
      if (std::signal(kCleanupSignals[i], RemoveTemporariesOnSignal) == SIG_IGN) {
        std::signal(kCleanupSignals[i], SIG_IGN);
      }
#else
      sigaction(kCleanupSignals[i], nullptr, &previousActions[i]);
      if (previousActions[i].sa_handler == SIG_IGN) {
        continue;
      }
      struct sigaction action {};
      action.sa_handler = RemoveTemporariesOnSignal;
      sigemptyset(&action.sa_mask);
      sigaction(kCleanupSignals[i], &action, nullptr);
#endif
    }
  });
}

void Track(const std::filesystem::path& temporary) {
  for (auto& slot : temporaries) {
    const std::filesystem::path::value_type* none = nullptr;
    if (slot.compare_exchange_strong(none, temporary.c_str())) {
      return;
    }
  }
}

void Untrack(const std::filesystem::path& temporary) {
  for (auto& slot : temporaries) {
    const std::filesystem::path::value_type* name = temporary.c_str();
    slot.compare_exchange_strong(name, nullptr);
  }
}

}  // namespace

bool NameOneFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error) && !error) {
    return true;
  }
  // Names of files that do not exist yet: the same once links and relative parts are resolved.
  const std::filesystem::path first = std::filesystem::weakly_canonical(std::filesystem::absolute(a), error);
  if (error) {
    return false;
  }
  const std::filesystem::path second = std::filesystem::weakly_canonical(std::filesystem::absolute(b), error);
  if (error) {
    return false;
  }
#if defined(_WIN32)
  // Windows file names ignore letter case.
  std::wstring firstName = first.wstring();
  std::wstring secondName = second.wstring();
  for (std::wstring* name : {&firstName, &secondName}) {
    for (wchar_t& c : *name) {
      c = static_cast<wchar_t>(std::towlower(c));
    }
  }
  return firstName == secondName;
#else
  return first == second;
#endif
}

OutputFile::OutputFile(std::filesystem::path path, const std::string& option)
    : path_(std::move(path)), option_(option) {
  temporary_ = path_;
  temporary_ += ".partial";
  InstallCleanup();
  stream_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!stream_) {
    throw UserError(option_ + " " + path_.generic_string() + ": cannot write " + temporary_.generic_string());
  }
  Track(temporary_);
}

OutputFile::~OutputFile() {
  Untrack(temporary_);
  if (!committed_) {
    stream_.close();
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
}

void OutputFile::Commit() {
  stream_.close();
  if (stream_.fail()) {
    throw UserError(option_ + " " + path_.generic_string() + ": writing failed");
  }
  std::error_code error;
  std::filesystem::rename(temporary_, path_, error);
  if (error) {
    throw UserError(option_ + " " + path_.generic_string() + ": " + error.message());
  }
  Untrack(temporary_);
  committed_ = true;
}
