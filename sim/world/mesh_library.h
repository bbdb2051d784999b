// Meshes loaded for the modules: each file under Meshes/ is read once per run, and every
// module asking for it gets the same handle. A missing mesh is a warning and a null handle.
#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <string>

#include "sim/base/diagnostics.h"
#include "sim/world/root_folder.h"
#include "simulator_api/types.h"

struct Mesh {
  std::string name;            ///< as the module named it, '\' separators
  std::filesystem::path file;  ///< the file read
  std::string content;         ///< the file's bytes; this host draws nothing from them
};

class MeshLibrary {
 public:
  MeshLibrary(const RootFolder& root, const Diagnostics& diagnostics);

  /// The mesh "name.msh" under Meshes/, read on the first request; null if there is none.
  MESHHANDLE Load(const char* name);
  /// The mesh a handle from Load stands for; null for any other value.
  const Mesh* Find(MESHHANDLE handle) const;
  std::size_t Count() const { return meshes_.size(); }

 private:
  const RootFolder& root_;
  const Diagnostics& diagnostics_;
  std::deque<Mesh> meshes_;
  std::map<std::string, Mesh*, std::less<>> byName_;  ///< also remembers names not found, as null
};
