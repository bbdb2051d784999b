// An output file that appears only when it is complete (see sim/platform/pending_file.h): a
// run that fails, or is ended any other way, before Commit leaves any earlier file of that name
// as it was. A name that is a symbolic link has its target written, and the link kept; the
// replaced file's mode stays.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

class OutputFile {
 public:
  /// Prepares the file for path; one that cannot or may not be written (a missing folder, a
  /// write-protected or hard-linked file) throws UserError naming the option that asked for it.
  OutputFile(std::filesystem::path path, const std::string& option);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Where the output is written, buffered; a failed write is kept for Commit to report.
  std::ostream& Stream();
  /// Puts the finished file in place; a failure, of this or of any write before, throws
  /// UserError saying why ("writing failed: No space left on device").
  void Commit();

 private:
  class Buffer;

  std::filesystem::path path_;
  std::string option_;
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
};
