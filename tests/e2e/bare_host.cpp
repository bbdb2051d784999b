// A host that provides no host function at all: it loads the module file named on its command
// line with Windows' own loader and says whether the load went through. A module that cannot
// bind must refuse the load cleanly here, as it would in an executable that is not its host.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bare-host MODULE.dll\n");
    return 2;
  }
  HMODULE module = LoadLibraryA(argv[1]);
  if (module == nullptr) {
    std::printf("refused (error %lu)\n", GetLastError());
    return 1;
  }
  std::printf("loaded\n");
  FreeLibrary(module);
  return 0;
}
