/*
 * Turns the numbers of process-ending faults into text for messages. The exception codes are
 * written as literals and compiled on every platform, so a build outside Windows can name them
 * too, while the signal table exists only outside Windows. Both lookups scan constant tables and
 * return a string literal, valid for the whole run, or null. ExceptionText builds on the exception
 * lookup and writes into the caller's buffer, without a std::string.
 */
#include "sim/platform/fault_names.h"

#include <csignal>
#include <cstdio>

namespace {

// The names of the exceptions that end a process, by code.
struct ExceptionEntry {
  unsigned long code;
  const char* name;
};
constexpr ExceptionEntry kExceptionNames[] = {
    {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
    {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
    {0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"},
    {0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
    {0x80000003, "EXCEPTION_BREAKPOINT"},
    {0x80000004, "EXCEPTION_SINGLE_STEP"},
    {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
    {0xC0000006, "EXCEPTION_IN_PAGE_ERROR"},
    {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {0xC0000095, "EXCEPTION_INT_OVERFLOW"},
    {0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"},
    {0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"},
    {0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
    {0xC0000091, "EXCEPTION_FLT_OVERFLOW"},
    {0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
    {0xC0000093, "EXCEPTION_FLT_UNDERFLOW"},
    {0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "EXCEPTION_INVALID_DISPOSITION"},
    {0xC0000008, "EXCEPTION_INVALID_HANDLE"},
    {0xC0000409, "STATUS_STACK_BUFFER_OVERRUN"},
    {0xC0000374, "STATUS_HEAP_CORRUPTION"},
    {0xC0000142, "STATUS_DLL_INIT_FAILED"},
    {0xC0000135, "STATUS_DLL_NOT_FOUND"},
    {0xC000007B, "STATUS_INVALID_IMAGE_FORMAT"},
    {0xC0000139, "STATUS_ENTRYPOINT_NOT_FOUND"},
    {0xC0000138, "STATUS_ORDINAL_NOT_FOUND"},
    // wine's: a function it exports but does not implement was called.
    {0x80000100, "EXCEPTION_WINE_STUB"},
};

#if !defined(_WIN32)
// The signals whose default action ends or stops a process, by name.
struct SignalEntry {
  int number;
  const char* name;
};
// Keyed by the platform's own constants, since a signal's number can differ between architectures.
constexpr SignalEntry kSignalNames[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGILL, "SIGILL"},   {SIGFPE, "SIGFPE"},       {SIGABRT, "SIGABRT"},
    {SIGTRAP, "SIGTRAP"}, {SIGSYS, "SIGSYS"},   {SIGKILL, "SIGKILL"}, {SIGTERM, "SIGTERM"},     {SIGINT, "SIGINT"},
    {SIGHUP, "SIGHUP"},   {SIGQUIT, "SIGQUIT"}, {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"},     {SIGUSR1, "SIGUSR1"},
    {SIGUSR2, "SIGUSR2"}, {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"}, {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},
    {SIGSTOP, "SIGSTOP"}, {SIGTSTP, "SIGTSTP"}, {SIGTTIN, "SIGTTIN"}, {SIGTTOU, "SIGTTOU"},
};

#endif

}  // namespace

// On Windows the answer is null for every signal, so a caller needs a text of its own to fall back
// on.
const char* SignalName(int signal) {
#if !defined(_WIN32)
  for (const SignalEntry& entry : kSignalNames) {
    if (entry.number == signal) {
      return entry.name;
    }
  }
#else
  (void)signal;
#endif
  return nullptr;
}

const char* ExceptionName(unsigned long code) {
  for (const ExceptionEntry& entry : kExceptionNames) {
    if (entry.code == code) {
      return entry.name;
    }
  }
  return nullptr;
}

void ExceptionText(unsigned long code, char* text, std::size_t size) {
  const char* name = ExceptionName(code);
  // A known code gives name, comma and number; for an unknown one the separator is empty and the
  // prefix brings its own space: 0x1234 becomes "exception 0x00001234", padded to eight digits. A
  // text longer than the buffer is cut to size - 1 characters and still terminated.
  std::snprintf(text, size, "%s%s0x%08lX", name != nullptr ? name : "exception ", name != nullptr ? ", " : "", code);
}
