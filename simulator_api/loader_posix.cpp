// The Windows loader's duties for a shared object: notify DllMain when the object is mapped and
// unmapped, and look its own exports up by name.
#include <dlfcn.h>

#include "simulator_api/loader.h"

namespace {

// The dlopen handle of this very shared object. It is taken with RTLD_NOLOAD and released at
// once, so it adds no reference of its own; it stays valid for as long as the object is mapped.
HINSTANCE OwnHandle() {
  static HINSTANCE handle = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnHandle), &info) == 0 || info.dli_fname == nullptr) {
      return static_cast<HINSTANCE>(nullptr);
    }
    void* self = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (self != nullptr) {
      dlclose(self);
    }
    return static_cast<HINSTANCE>(self);
  }();
  return handle;
}

__attribute__((constructor)) void OnLoad() { DllMain(OwnHandle(), DLL_PROCESS_ATTACH, nullptr); }

__attribute__((destructor)) void OnUnload() { DllMain(OwnHandle(), DLL_PROCESS_DETACH, nullptr); }

}  // namespace

FARPROC GetProcAddress(HINSTANCE hModule, const char* name) {
  if (hModule == nullptr || name == nullptr) {
    return nullptr;
  }
  void* symbol = dlsym(hModule, name);
  FARPROC function = nullptr;
  static_assert(sizeof(function) == sizeof(symbol), "code and data pointers have one size");
  __builtin_memcpy(&function, &symbol, sizeof(function));
  return function;
}
