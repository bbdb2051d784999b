/*
 * Writes an output under a temporary name beside its target and renames it into place on Commit,
 * so an object destroyed uncommitted leaves the target as it was.
 */
#include "sim/output_file.h"

#include <system_error>
#include <utility>

#include "sim/user_error.h"

OutputFile::OutputFile(std::filesystem::path path, const std::string& option)
    : path_(std::move(path)), option_(option) {
  temporary_ = path_;
  temporary_ += ".partial";
  stream_.open(temporary_, std::ios::binary | std::ios::trunc);
  if (!stream_) {
    throw UserError(option_ + " " + path_.generic_string() + ": cannot write " + temporary_.generic_string());
  }
}

OutputFile::~OutputFile() {
  if (!committed_) {
    // Closed first, because Windows can refuse to remove an open file.
    stream_.close();
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
}

void OutputFile::Commit() {
  // Closing flushes the last buffered bytes, so a full disk shows in fail() before the rename.
  stream_.close();
  if (stream_.fail()) {
    throw UserError(option_ + " " + path_.generic_string() + ": writing failed");
  }
  std::error_code error;
  std::filesystem::rename(temporary_, path_, error);
  if (error) {
    throw UserError(option_ + " " + path_.generic_string() + ": " + error.message());
  }
  committed_ = true;
}
