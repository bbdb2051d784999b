#include "sim/platform/file_contents.h"

#include <fstream>
#include <sstream>
#include <system_error>

std::string ReadFileContents(const std::filesystem::path& file, std::string& content) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (std::filesystem::is_directory(status)) {
    return "is a folder, not a file";
  }
  if (error || !std::filesystem::exists(status)) {
    return "no such file";
  }
  if (!std::filesystem::is_regular_file(status)) {
    return "is not an ordinary file";
  }
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) {
    return "cannot open the file";
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) {
    return "cannot read the file";
  }
  content = bytes.str();
  return "";
}
