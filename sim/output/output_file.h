// An output file that appears only when it is complete: written to a temporary file beside
// its final name and renamed over it on Commit. A run that fails leaves any earlier file of
// that name as it was.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

/// Whether two output names, as given, would end up as one file: the same path however
/// spelled (relative or absolute, "." and ".." parts, links, letter case on Windows), or two
/// names of one existing file.
bool NameOneFile(const std::filesystem::path& a, const std::filesystem::path& b);

class OutputFile {
 public:
  /// Opens the temporary file for path; a file that cannot be written throws UserError naming
  /// the option that asked for it.
  OutputFile(std::filesystem::path path, const std::string& option);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::ofstream& Stream() { return stream_; }
  /// Puts the finished file in place; a failure throws UserError.
  void Commit();

 private:
  std::filesystem::path path_;
  std::filesystem::path temporary_;
  std::string option_;
  std::ofstream stream_;
  bool committed_ = false;
};
