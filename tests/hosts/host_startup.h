// The little a test host of tests/hosts/ needs without a C runtime: its start-up, which splits
// the command line and calls HostMain; text out; and a load of a module with Windows' loader
// alone that reports what the module said while it refused.
#pragma once

/// The program's command line, split into words as the C runtime's start-up would split it
/// (spaces separate, double quotes group); words[0] is the program.
struct CommandLine {
  static constexpr unsigned kMaximumWords = 64;
  const char* words[kMaximumWords];
  unsigned count;
};

/// The program itself, called by the start-up; its result is the exit status.
int HostMain(const CommandLine& arguments);

bool TextEquals(const char* left, const char* right);
void WriteOutput(const char* text);
void WriteError(const char* text);
void WriteNumber(unsigned long value);

/// Loads the module file with LoadLibraryA and nothing else, and prints "loaded" (then unloads
/// it, status 0) or "refused (error N)" (status 1), followed by every message the module sent
/// with OutputDebugStringA during the attempt, one per line, each as "module: <text>".
int LoadModuleAlone(const char* file);

/// Runs run() and returns its result, then writes every message the module sent with
/// OutputDebugStringA meanwhile to the error stream, one per line as "module: <text>".
int RunKeepingModuleMessages(int (*run)());
