// An output file that appears only when it is complete (see sim/platform/pending_file.h): a
// run that fails, or is ended any other way, before Place leaves any earlier file of that name
// as it was. A name that is a symbolic link has its target written, and the link kept; the
// replaced file's mode stays. Where it goes is fixed when it is opened.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "sim/base/result.h"

class OutputFile {
 public:
  /// Prepares the file the option of that name ("--csv") named as given (UTF-8); one that
  /// cannot or may not be written (a missing folder, a write-protected or hard-linked file)
  /// throws UserError naming the option and the name as given.
  OutputFile(std::string given, const std::string& option);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Where the output is written, buffered; a failed write is kept for Finish to report.
  std::ostream& Stream();
  /// Whether this and other would be put in place as one file, however each was named.
  bool SameFileAs(const OutputFile& other) const;
  /// The option and the name it gave, as messages name the file: "--csv out.csv".
  std::string Named() const;
  /// Whether a write failed already, before the end: that failure is the run's, named first.
  bool WriteFailed() const;
  /// Writes the rest of the file and flushes it to the disk, changing no name; a failure, of
  /// this or of any write before, throws UserError saying why ("writing failed: No space left
  /// on device").
  void Finish();
  /// Puts the finished file in place, with the signals held (HeldSignals); on failure why not.
  [[nodiscard]] Status Place();
  /// After every output's Place: the folder flushed, what an earlier run left removed.
  void Settle();

 private:
  class Buffer;

  std::string given_;
  std::string option_;
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
};
