// The names of the faults that end a process: signals on Linux, exceptions on Windows, for the
// messages that say what ended the host or the process that loads a module first.
#pragma once

#include <cstddef>

#if !defined(_WIN32)
#include <csignal>

/// The signals a fault raises, not another process: a bad access, an illegal instruction, an
/// arithmetic fault, an abort, a trap or breakpoint instruction (SIGTRAP) and a system call
/// refused by a filter (SIGSYS).
inline constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
#endif

/// The signal's name, "SIGSEGV"; null for a signal not among those that end or stop a process.
const char* SignalName(int signal);
/// The Windows exception's name, "EXCEPTION_ACCESS_VIOLATION"; null for a code it has none for.
const char* ExceptionName(unsigned long code);
/// The exception as a crash line names it, "EXCEPTION_ACCESS_VIOLATION, 0xC0000005", or
/// "exception 0xE06D7363" for a code with no name: written into text, of size bytes, by a call
/// that a crash handler may make.
void ExceptionText(unsigned long code, char* text, std::size_t size);
