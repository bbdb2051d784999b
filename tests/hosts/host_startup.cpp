// The start-up and the few system calls of a test host in tests/hosts/, with the Windows
// declarations it needs written here: the test hosts use no C runtime, and of our own code only
// the list of host functions (for the core's calls) and the module's freestanding functions.
#include "tests/hosts/host_startup.h"

using ULONG_PTR = unsigned long;

struct ExceptionRecord {
  unsigned long code;
  unsigned long flags;
  ExceptionRecord* next;
  void* address;
  unsigned long parameterCount;
  ULONG_PTR parameters[15];
};

struct ExceptionPointers {
  ExceptionRecord* record;
  void* context;
};

using VectoredHandler = long(__stdcall*)(ExceptionPointers*);

extern "C" {
__declspec(dllimport) char* __stdcall GetCommandLineA();
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, unsigned long count,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned status);
__declspec(dllimport) void* __stdcall LoadLibraryA(const char* file);
__declspec(dllimport) int __stdcall FreeLibrary(void* module);
__declspec(dllimport) unsigned long __stdcall GetLastError();
__declspec(dllimport) void* __stdcall AddVectoredExceptionHandler(unsigned long first, VectoredHandler handler);
__declspec(dllimport) unsigned long __stdcall RemoveVectoredExceptionHandler(void* handle);
__declspec(dllimport) void* __stdcall GetProcessHeap();
__declspec(dllimport) int __stdcall HeapFree(void* heap, unsigned long flags, void* block);
}

namespace {

constexpr unsigned long kStandardOutput = static_cast<unsigned long>(-11);
constexpr unsigned long kStandardError = static_cast<unsigned long>(-12);
// What OutputDebugStringA raises: its parameters are the text's length and address.
constexpr unsigned long kDebugPrint = 0x40010006UL;
constexpr long kContinueExecution = -1;
constexpr long kContinueSearch = 0;

unsigned Length(const char* text) {
  unsigned length = 0;
  while (text[length] != '\0') {
    ++length;
  }
  return length;
}

void Write(unsigned long which, const char* text, unsigned length) {
  unsigned long written = 0;
  WriteFile(GetStdHandle(which), text, length, &written, nullptr);
}

// The module's messages during one load, kept in order.
char debugText[4096];
unsigned debugLength = 0;

void Keep(const char* text, unsigned length) {
  for (unsigned i = 0; i < length && debugLength < sizeof debugText; ++i) {
    debugText[debugLength++] = text[i];
  }
}

long __stdcall KeepDebugPrint(ExceptionPointers* pointers) {
  const ExceptionRecord* record = pointers->record;
  if (record->code != kDebugPrint || record->parameterCount < 2) {
    return kContinueSearch;
  }
  const char* text = reinterpret_cast<const char*>(record->parameters[1]);
  unsigned length = static_cast<unsigned>(record->parameters[0]);
  while (length > 0 && text[length - 1] == '\0') {
    --length;
  }
  Keep(text, length);
  return kContinueExecution;
}

char commandText[8192];

CommandLine SplitCommandLine(const char* line) {
  CommandLine result{};
  unsigned out = 0;
  const char* in = line;
  while (*in != '\0' && result.count < CommandLine::kMaximumWords && out + 1 < sizeof commandText) {
    while (*in == ' ' || *in == '\t') {
      ++in;
    }
    if (*in == '\0') {
      break;
    }
    result.words[result.count++] = &commandText[out];
    bool quoted = false;
    while (*in != '\0' && (quoted || (*in != ' ' && *in != '\t')) && out + 1 < sizeof commandText) {
      if (*in == '"') {
        quoted = !quoted;
      } else {
        commandText[out++] = *in;
      }
      ++in;
    }
    commandText[out++] = '\0';
  }
  return result;
}

}  // namespace

bool TextEquals(const char* left, const char* right) {
  while (*left != '\0' && *left == *right) {
    ++left;
    ++right;
  }
  return *left == *right;
}

void WriteOutput(const char* text) { Write(kStandardOutput, text, Length(text)); }

void WriteError(const char* text) { Write(kStandardError, text, Length(text)); }

void WriteNumber(unsigned long value) {
  char digits[16];
  unsigned count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char text[16];
  for (unsigned i = 0; i < count; ++i) {
    text[i] = digits[count - 1 - i];
  }
  text[count] = '\0';
  WriteOutput(text);
}

namespace {

// Each message the module sent, on a line of its own however the module ended them, to which
// (standard output or error).
void WriteModuleMessages(unsigned long which) {
  unsigned start = 0;
  for (unsigned i = 0; i <= debugLength; ++i) {
    if (i == debugLength || debugText[i] == '\n') {
      if (i > start) {
        Write(which, "module: ", 8);
        Write(which, &debugText[start], i - start);
        Write(which, "\n", 1);
      }
      start = i + 1;
    }
  }
}

}  // namespace

int LoadModuleAlone(const char* file) {
  debugLength = 0;
  void* handler = AddVectoredExceptionHandler(1, &KeepDebugPrint);
  void* module = LoadLibraryA(file);
  const unsigned long error = GetLastError();
  RemoveVectoredExceptionHandler(handler);
  if (module != nullptr) {
    WriteOutput("loaded\n");
    FreeLibrary(module);
  } else {
    WriteOutput("refused (error ");
    WriteNumber(error);
    WriteOutput(")\n");
  }
  WriteModuleMessages(kStandardOutput);
  return module != nullptr ? 0 : 1;
}

int RunKeepingModuleMessages(int (*run)()) {
  debugLength = 0;
  void* handler = AddVectoredExceptionHandler(1, &KeepDebugPrint);
  const int status = run();
  RemoveVectoredExceptionHandler(handler);
  WriteModuleMessages(kStandardError);
  return status;
}

/// The executable's entry point.
extern "C" void __stdcall TestHostStartup() {
  ExitProcess(static_cast<unsigned>(HostMain(SplitCommandLine(GetCommandLineA()))));
}

// What the compiler's code refers to (memset, memcpy, _fltused, _purecall) is the module's own
// runtime's: module/msvc/freestanding.cpp.

// The host allocates nothing of its own; a vessel object is the module's to allocate and free.
void operator delete(void* block) noexcept { HeapFree(GetProcessHeap(), 0, block); }
void operator delete(void* block, unsigned) noexcept { HeapFree(GetProcessHeap(), 0, block); }
