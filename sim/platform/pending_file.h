// A file being written that has no name in its folder until it is complete, so that no run,
// however it ends, leaves a half-written file behind or a file of the name half replaced.
//
// On Linux it is an unnamed file (O_TMPFILE) in the folder of the file it replaces, linked
// under its name at Commit: a run that ends before that, by an error, a signal, SIGKILL, a
// crash or a module's _exit, leaves nothing. A file system that cannot hold unnamed files gets
// a named temporary, FILE.partial, which the process removes when it fails, exits or is ended by
// a signal it can catch; only an end that runs no code of the process (SIGKILL, a module's
// _exit) leaves it. On Windows the temporary FILE.partial is marked for deletion from its
// creation: the system removes it when its handle closes, however the process ends, unless
// Commit unmarks it first. Either platform names a temporary during Commit itself, between
// two system calls, and removes it if the process is ended there by a signal it can catch.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

class PendingFile {
 public:
  /// Prepares the file for path, which names the file to write or a symbolic link to it: the
  /// link's target is written and the link kept. An existing file that the output may not
  /// replace (not a plain file, write-protected, or with other names, hard links, that a new
  /// file would part from it) is refused. On failure the result is not open, and problem says
  /// why in a few words, without the path: "is write-protected (mode 0444)".
  static PendingFile Create(const std::filesystem::path& path, std::string& problem);

  PendingFile() = default;
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  /// Discards the file unless it was committed.
  ~PendingFile();

  bool IsOpen() const { return open_; }
  /// Appends size bytes; false on failure, when WriteProblem says why (the system's reason:
  /// "No space left on device", "File too large").
  bool Write(const char* data, std::size_t size);
  const std::string& WriteProblem() const { return writeProblem_; }
  /// Puts the complete file in place under the name it was created for, replacing the file
  /// there, whose mode it takes; empty on success, else why not, and the file is discarded.
  std::string Commit();

 private:
  void Discard();

  std::filesystem::path target_;     ///< the file to replace, links resolved
  std::filesystem::path temporary_;  ///< the named temporary, if there is one
#if defined(_WIN32)
  void* handle_ = nullptr;  ///< the temporary's HANDLE
#else
  int descriptor_ = -1;
  bool unnamed_ = false;   ///< the file has no name yet (O_TMPFILE)
  unsigned int mode_ = 0;  ///< the permissions to give it: those of the file it replaces
  bool keepMode_ = false;  ///< whether there was a file to take them from
#endif
  bool open_ = false;
  std::string writeProblem_;
};
