#include "sim/platform/standard_streams.h"

#include <cstdio>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

#if defined(_WIN32)

namespace {

struct StandardStream {
  DWORD handle;       // as GetStdHandle names it
  int descriptor;     // the C runtime's
  std::FILE* stream;  // on that descriptor
  const char* mode;   // of that stream
};

bool IsOpen(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// The runtime's stream left without a descriptor at start-up, as it is when the handle was
// missing: NUL on its descriptor, and the stream made anew on that. The runtime keeps 0, 1 and
// 2 for these streams (no file it opens takes them), but a stream without a descriptor fails
// every write, and freopen refuses it.
bool GiveTheStreamADescriptor(const StandardStream& standard) {
  if (_fileno(standard.stream) >= 0) {
    return true;
  }
  const int opened = _open("NUL", standard.descriptor == 0 ? _O_RDONLY : _O_WRONLY);
  if (opened < 0) {
    return false;
  }
  const bool moved = opened == standard.descriptor || _dup2(opened, standard.descriptor) == 0;
  if (opened != standard.descriptor) {
    _close(opened);
  }
  std::FILE* reopened = moved ? _fdopen(standard.descriptor, standard.mode) : nullptr;
  if (reopened == nullptr) {
    return false;
  }
  // stdin, stdout and stderr are the runtime's own structures, which no call re-points: the new
  // stream's state is copied into them, and the copy left is never used.
  *standard.stream = *reopened;
  // stderr writes each line at once, as it does from the start.
  return standard.descriptor != 2 || std::setvbuf(standard.stream, nullptr, _IONBF, 0) == 0;
}

}  // namespace

bool OpenClosedStandardStreams() {
  const StandardStream streams[] = {
      {STD_INPUT_HANDLE, 0, stdin, "r"}, {STD_OUTPUT_HANDLE, 1, stdout, "w"}, {STD_ERROR_HANDLE, 2, stderr, "w"}};
  for (const StandardStream& standard : streams) {
    if (!IsOpen(GetStdHandle(standard.handle))) {
      const HANDLE nothing = CreateFileW(L"NUL", standard.descriptor == 0 ? GENERIC_READ : GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      if (!IsOpen(nothing) || SetStdHandle(standard.handle, nothing) == 0) {
        return false;
      }
    }
    if (!GiveTheStreamADescriptor(standard)) {
      return false;
    }
  }
  return true;
}

#else

bool OpenClosedStandardStreams() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    // The lowest free descriptor, which is this one: those below it are open by now.
    const int opened = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened != descriptor) {
      if (opened >= 0) {
        close(opened);
      }
      return false;
    }
  }
  return true;
}

#endif
