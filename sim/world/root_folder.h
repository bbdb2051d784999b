// The host's root folder and the module-facing file names inside it. A module names files with
// '\' separators relative to one of the host's folders; this is the only place that turns such
// a name into a path, and it refuses every name that would reach outside the root folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "simulator_api/types.h"

class RootFolder {
 public:
  explicit RootFolder(std::filesystem::path folder);

  const std::filesystem::path& Folder() const { return folder_; }

  /// The outcome of resolving one file name: a path, or why there is none.
  struct Resolution {
    /// The existing file as named from the root folder as given, so that messages name it as the
    /// user does (not as the system resolves it: "Z:/..." under wine); its links, checked to stay
    /// inside the root, are followed when it is opened. Empty when there is none.
    std::filesystem::path path;
    bool refused = false;  ///< true when the name would leave the root folder
    std::string problem;   ///< why there is no path; empty when there is one
  };

  /// The existing file fname ('\' or '/' separators) under the folder that root names.
  /// Absolute names, drive names, ".." and links that lead outside the root are refused.
  Resolution Resolve(PathRoot root, std::string_view fname) const;

  /// The folder under the root that root names, e.g. "Config"; empty for ROOT itself.
  static std::string_view SubfolderName(PathRoot root);

 private:
  std::filesystem::path folder_;
};
