// The little of a C++ runtime that the module needs when it is built in the Microsoft C++ ABI
// without Microsoft's runtime libraries: the DLL start-up that binds the host functions
// (host_binding.cpp) and then calls DllMain, the static initialisers and heap allocation. memset,
// memcpy, _fltused and _purecall, which the compiler's code refers to, are in freestanding.cpp,
// shared with the test hosts.
#include <cstring>
#include <new>

#include "module/msvc/host_binding.h"
#include "simulator_api/loader.h"

namespace {

bool attached = false;  // the start-up bound the host functions and DllMain took the attach

// The static initialisers the compiler lists between these two markers, which the linker sorts
// by section name ($XCA first, $XCZ last).
using Initializer = void (*)();
#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
__declspec(allocate(".CRT$XCA")) const Initializer firstInitializer = nullptr;
__declspec(allocate(".CRT$XCZ")) const Initializer lastInitializer = nullptr;

void RunStaticInitializers() {
  // Compared as addresses: the table is one run of pointers that the linker laid out, which the
  // language's object model does not know.
  const auto end = reinterpret_cast<ULONG_PTR>(&lastInitializer);
  for (auto entry = reinterpret_cast<ULONG_PTR>(&firstInitializer) + sizeof(Initializer); entry < end;
       entry += sizeof(Initializer)) {
    const Initializer initializer = *reinterpret_cast<const Initializer*>(entry);
    if (initializer != nullptr) {
      initializer();
    }
  }
}

void* AllocateOnProcessHeap(size_t size) { return HeapAlloc(GetProcessHeap(), 0, size != 0 ? size : 1); }

void FreeOnProcessHeap(void* block) {
  if (block != nullptr) {
    HeapFree(GetProcessHeap(), 0, block);
  }
}

}  // namespace

/// The DLL's entry point, which the Windows loader calls in place of DllMain: at attach it binds
/// the host functions (refusing the load if one is missing), runs the static initialisers and
/// then hands over to DllMain; after that every notification goes to DllMain as it comes.
extern "C" BOOL WINAPI CorvaneDllStartup(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    if (!BindHostFunctions(instance)) {
      return FALSE;
    }
    RunStaticInitializers();
    attached = true;
    return DllMain(instance, reason, reserved);
  }
  // After a refused attach the loader still sends the detach: DllMain never saw the module.
  if (!attached) {
    return TRUE;
  }
  if (reason == DLL_PROCESS_DETACH) {
    attached = false;
  }
  return DllMain(instance, reason, reserved);
}

namespace std {
const nothrow_t nothrow{};
}  // namespace std

// Without exceptions, a failed allocation yields null from every form.
void* operator new(size_t size) { return AllocateOnProcessHeap(size); }
void* operator new[](size_t size) { return AllocateOnProcessHeap(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return AllocateOnProcessHeap(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return AllocateOnProcessHeap(size); }
void operator delete(void* block) noexcept { FreeOnProcessHeap(block); }
void operator delete[](void* block) noexcept { FreeOnProcessHeap(block); }
void operator delete(void* block, size_t) noexcept { FreeOnProcessHeap(block); }
void operator delete[](void* block, size_t) noexcept { FreeOnProcessHeap(block); }
