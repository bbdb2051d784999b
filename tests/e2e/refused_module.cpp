// A module file whose load the system's loader refuses without a crash, for the check that the
// host reports the refusal and never loads the module a second time in its own process. On
// Windows its DllMain notes each attach in the file that CORVANE_E2E_REFUSED_LOG names and
// fails it; elsewhere it needs a function that nothing defines, which the loader cannot bind.
#if defined(_WIN32)
#include <windows.h>

#include <cstdio>
#include <cstdlib>

extern "C" BOOL WINAPI DllMain(HINSTANCE /*hinstDLL*/, DWORD fdwReason, LPVOID /*lpvReserved*/) {
  if (fdwReason != DLL_PROCESS_ATTACH) {
    return TRUE;
  }
  if (const char* log = std::getenv("CORVANE_E2E_REFUSED_LOG"); log != nullptr && *log != '\0') {
    if (std::FILE* file = std::fopen(log, "a")) {
      std::fputs("attached\n", file);
      std::fclose(file);
    }
  }
  return FALSE;
}
#else
extern "C" int CorvaneE2eDefinedNowhere();

extern "C" __attribute__((visibility("default"))) int CorvaneE2eRefused() { return CorvaneE2eDefinedNowhere(); }
#endif
