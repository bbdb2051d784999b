// A file being written that has no name in its folder until it is complete, so that no run,
// however it ends, leaves a half-written file behind or a file of the name half replaced.
//
// Where it goes is fixed when it is created: its folder is opened then, links are followed as
// the kernel would follow them for this user (never a link or a file of another user in a
// sticky, world-writable folder), and every later step works from that folder, whatever the
// process's working folder becomes. The file is put in place in two steps, so that a run with
// several outputs replaces all of them or none: Finish writes it to the disk, Place gives it its
// name.
//
// On Linux it is an unnamed file (O_TMPFILE) in that folder, linked under its name by Place: a
// run that ends before, by an error, a signal, SIGKILL, a crash or a module's _exit, leaves
// nothing. A file system that cannot hold unnamed files gets a named temporary, which the
// process removes when it fails, exits or is ended by a signal it can catch. On Windows the
// temporary is marked for deletion from its creation: the system removes it when its handle
// closes, however the process ends, unless Place unmarks it first.
//
// A temporary's name is `.corvane-sim-` and 16 hexadecimal digits of the name it stands for, a
// dash, 16 random ones and `.partial`: created exclusively, never a name a user's output can
// take (such names are refused), and unguessable. Replacing an existing file takes such a name
// for the moment between two system calls; an end that runs no code of the process (SIGKILL)
// just there leaves it, complete, and the next run that writes the same output removes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "sim/base/result.h"

#if !defined(_WIN32)
#include <csignal>
#endif

/// A named temporary's record, kept where the signal handlers find it.
struct PendingTemporary;

/// What a PendingFile holds: all of it handed on by a move, as one.
class PendingFileState {
  friend class PendingFile;

#if defined(_WIN32)
  std::filesystem::path target_;     ///< the file to replace, absolute, links resolved
  std::filesystem::path temporary_;  ///< the temporary beside it
  std::wstring identity_;            ///< target_ as the system compares names: letter case folded
  void* handle_ = nullptr;           ///< the temporary's HANDLE
#else
  int folder_ = -1;                        ///< the folder the file goes in, opened when it was created
  std::string name_;                       ///< the file's name in folder_, links resolved
  int descriptor_ = -1;                    ///< the file being written
  PendingTemporary* temporary_ = nullptr;  ///< its name in folder_ while it has one
  bool unnamed_ = false;                   ///< the file has no name yet (O_TMPFILE)
  bool replaces_ = false;                  ///< a file is there now, at the last check
  std::uint64_t folderDevice_ = 0, folderInode_ = 0;
  std::uint64_t fileDevice_ = 0, fileInode_ = 0;  ///< the file there, if replaces_
#endif
  bool finished_ = false;
  bool placed_ = false;
  Status written_;  ///< how the writes went: the first failure, which every later one gives again
};

class PendingFile : PendingFileState {
 public:
  /// Prepares the file for path, which names the file to write or a symbolic link to it: the
  /// link's target is written and the link kept. An existing file that the output may not
  /// replace (not a plain file, write-protected, with other names (hard links) that a new file
  /// would part from it, another user's in a sticky folder) is refused, and so is a name too
  /// long for its folder or a link the kernel's protections would not follow. On failure why,
  /// in a few words, without the path: "is write-protected (mode 0444)".
  [[nodiscard]] static Result<PendingFile> Create(const std::filesystem::path& path);

  PendingFile() = default;
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&& other) noexcept;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  /// Discards the file unless it was placed.
  ~PendingFile();

  /// Appends size bytes; on failure the system's reason ("No space left on device", "File too
  /// large"), which every later write and Finish give again.
  [[nodiscard]] Status Write(const char* data, std::size_t size);
  /// Whether a write failed.
  bool WriteFailed() const { return !written_; }

  /// Whether this and other, both open, would be put in place as one file: one name in one
  /// folder, however each was given (links, relative parts), or one existing file.
  bool SameFileAs(const PendingFile& other) const;

  /// Makes the complete file ready to be put in place without changing any name: checks again
  /// that the file there may be replaced, gives the new one its mode (the replaced file's,
  /// without set-user-ID and set-group-ID bits), and flushes it to the disk. On failure why
  /// not, and the file is discarded.
  [[nodiscard]] Status Finish();
  /// Puts a finished file in place under its name, replacing the file there, and checks that
  /// the name is now this file. Call with the signals held (HeldSignals), so that a catchable
  /// signal cannot come between its system calls. On failure why not, and the file is
  /// discarded.
  [[nodiscard]] Status Place();
  /// After Place, and after every other output's Place: flushes the folder, so that the new
  /// name is on the disk too, and removes what an earlier run of this output left there.
  void Settle();
  /// Finish, Place with the signals held, Settle: for a file that is written alone.
  [[nodiscard]] Status Commit();

 private:
  // The steps of Create, in this order, each on the platform's own terms.
  /// Finds where path leads: the folder and the name the file goes in.
  Status Locate(const std::filesystem::path& path);
  /// The file's name in its folder.
  std::string Name() const;
  /// Checks that the file there now, if any, may be replaced, and notes which it is.
  Status CheckReplaceable();
  /// Creates the file that is written, with no name or a temporary's.
  Status OpenTemporary();

  // The platform's own parts of Write, Finish and Place.
  /// Writes some of size bytes, at least one unless it was interrupted: how many.
  Result<std::size_t> WriteSome(const char* data, std::size_t size);
  /// Checks again that the file there may be replaced, gives the new one its mode (Linux) and
  /// flushes it to the disk.
  Status Complete();
  /// Gives the finished file its name.
  Status PutInPlace();

  /// A step's end: done set if it succeeded, else the file discarded.
  Status Ended(Status step, bool& done);
  void Discard();
};

/// While it lives, the signals that end the process from outside (SIGINT, SIGTERM, SIGHUP...)
/// wait, so that putting outputs in place is not cut between two system calls by a signal the
/// process could have cleaned up after. A signal that came is taken when it ends.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
#if !defined(_WIN32)
  sigset_t before_{};  ///< the signal mask before
#endif
};
