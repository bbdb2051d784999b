// A root folder of a test's own: Modules/ with a copy of the real module, the mesh, and the
// target file the case asks for, in a fresh temporary folder removed at the end.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

class TestRoot {
 public:
  /// Lays out the folder; target = the content of Config/Corvane/target.ini, none = no file.
  explicit TestRoot(const std::optional<std::string>& target);
  ~TestRoot();
  TestRoot(const TestRoot&) = delete;
  TestRoot& operator=(const TestRoot&) = delete;

  const std::filesystem::path& Folder() const { return folder_; }
  /// A path inside the folder, as text.
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  /// Copies a module file into Modules/, under its own file name.
  void InstallModule(const std::filesystem::path& module) const;
  /// Writes a file inside the folder and returns its path.
  std::string Write(const std::string& name, const std::string& content) const;

 private:
  std::filesystem::path folder_;
};
