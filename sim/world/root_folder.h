// The host's root folder and the module-facing file names inside it. A module names files with
// '\' separators relative to one of the host's folders; this is the only place that turns such
// a name into a path, and it refuses every name that would reach outside the root folder.
#pragma once

#include <filesystem>
#include <string_view>

#include "sim/base/result.h"
#include "simulator_api/types.h"

class RootFolder {
 public:
  explicit RootFolder(std::filesystem::path folder);

  const std::filesystem::path& Folder() const { return folder_; }

  /// The existing file fname ('\' or '/' separators) under the folder that root names, as named
  /// from the root folder as given, so that messages name it as the user does (not as the system
  /// resolves it: "Z:/..." under wine); its links, checked to stay inside the root, are followed
  /// when it is opened. Absolute names, drive names, ".." and links that lead outside the root
  /// are refused ("refused file name "..\x": ..."); a name that leads to no file fails with
  /// "no file " and the path it would have been.
  [[nodiscard]] Result<std::filesystem::path> Resolve(PathRoot root, std::string_view fname) const;

  /// Whether a problem of Resolve is a refusal of the name rather than a file that is not there:
  /// a Result carries its text only, and every refusal's starts "refused file name ".
  static bool IsRefusal(std::string_view problem);

  /// The folder under the root that root names, e.g. "Config"; empty for ROOT itself.
  static std::string_view SubfolderName(PathRoot root);

 private:
  std::filesystem::path folder_;
};
