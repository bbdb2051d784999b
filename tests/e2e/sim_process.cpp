/*
 * Builds one shell command line, runs it to its end and reads back what it printed. RunSim puts
 * the command together front to back: launcher, optional starter, simulator, arguments,
 * redirections. Paths come from the environment or the build's defaults. The two capture files
 * have fixed names inside the folder, so runs going on at the same time need folders of their own.
 */
#include "sim_process.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace {

// A variable that is set but empty counts as unset and gives the fallback.
std::string Setting(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// Single quotes keep the shell from expanding anything. A quote inside must close the string, add
// an escaped quote and open it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

// A Windows build's console streams end each line with "\r\n": the same text as "\n" on Linux.
// A carriage return anywhere else stays, for the tests to see.
std::string WithUnixLineEnds(const std::string& text) {
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the '\r' directly before a '\n' is dropped: "a\r\r\n" becomes "a\r\n", and a '\r' that
    // ends the text stays.
    if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') {
      lines += text[i];
    }
  }
  return lines;
}

}  // namespace

std::string SimFile() { return Setting("CORVANE_E2E_SIM", CORVANE_E2E_DEFAULT_SIM); }

std::string ModuleFile() { return Setting("CORVANE_E2E_MODULE", CORVANE_E2E_DEFAULT_MODULE); }

std::string PartialModuleFile() { return Setting("CORVANE_E2E_PARTIAL_MODULE", CORVANE_E2E_DEFAULT_PARTIAL_MODULE); }

std::string RefusedModuleFile() { return Setting("CORVANE_E2E_REFUSED_MODULE", CORVANE_E2E_DEFAULT_REFUSED_MODULE); }

std::string RogueModuleFile() { return Setting("CORVANE_E2E_ROGUE_MODULE", CORVANE_E2E_DEFAULT_ROGUE_MODULE); }

std::string ReadFile(const std::string& path) {
  // Binary mode keeps "\r\n" as written; the caller decides about line ends.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

SimResult RunSim(const std::vector<std::string>& arguments, const std::string& folder, ClosedStream closed) {
  // Left unquoted in the command, so the shell splits it into words and a launcher can bring its
  // own options.
  const std::string launcher = Setting("CORVANE_E2E_LAUNCHER", CORVANE_E2E_DEFAULT_LAUNCHER);
  std::string command = launcher.empty() ? "" : launcher + " ";
  // A Windows host under wine has a handle even on a closed descriptor: a starter of its own
  // leaves the handle missing instead.
  const std::string withoutHandle = Setting("CORVANE_E2E_WITHOUT_HANDLE", "");
  if (closed != ClosedStream::None && !withoutHandle.empty()) {
    command += Quoted(withoutHandle) + " " +
               (closed == ClosedStream::Input    ? "input "
                : closed == ClosedStream::Output ? "output "
                                                 : "error ");
    // The starter now takes the handle away, so the shell below redirects all three streams as for
    // an ordinary run.
    closed = ClosedStream::None;
  }
  command += Quoted(SimFile());
  for (const std::string& argument : arguments) {
    command += " " + Quoted(argument);
  }
  const std::string outFile = folder + "/sim.out";
  const std::string errFile = folder + "/sim.err";
  // An open input reads from /dev/null, so a run cannot wait for the terminal.
  command += closed == ClosedStream::Input ? " <&-" : " </dev/null";
  command += closed == ClosedStream::Output ? " >&-" : " >" + Quoted(outFile);
  command += closed == ClosedStream::Error ? " 2>&-" : " 2>" + Quoted(errFile);
  const int status = std::system(command.c_str());
  SimResult result;
#if defined(_WIN32)
  result.exitCode = status;
#else
  // On POSIX std::system returns a wait status, not the exit code; an end by signal has no code
  // and gives -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  result.out = WithUnixLineEnds(ReadFile(outFile));
  result.err = WithUnixLineEnds(ReadFile(errFile));
  return result;
}
