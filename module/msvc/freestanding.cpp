// What the compiler's code refers to in Microsoft's ABI without Microsoft's runtime libraries:
// the module's runtime (runtime.cpp) and the test hosts' start-up (tests/hosts/) both link this
// one file. It includes nothing, so that it compiles alike with the module's own headers
// (module/msvc/include) and with none.

namespace {

using Size = decltype(sizeof 0);

}  // namespace

extern "C" {

/// Marks that the code uses floating point; the compiler refers to it from every such object.
int _fltused = 0;

/// A pure virtual function was called: a broken object, so stop here rather than run on.
int __cdecl _purecall() { __builtin_trap(); }

// Written as string instructions: a loop here could be turned back into a call to itself.
void* memset(void* destination, int value, Size count) {
  void* cursor = destination;
  __asm__ volatile("rep stosb" : "+D"(cursor), "+c"(count) : "a"(value) : "memory");
  return destination;
}

void* memcpy(void* destination, const void* source, Size count) {
  void* cursor = destination;
  __asm__ volatile("rep movsb" : "+D"(cursor), "+S"(source), "+c"(count) : : "memory");
  return destination;
}

}  // extern "C"
