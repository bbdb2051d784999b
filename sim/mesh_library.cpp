/*
 * Reads mesh files whole into memory, once per name, and hands out the address of the stored Mesh
 * as its handle. Load enters its result in byName_, which both answers repeated requests and lets
 * Find recognise a handle. Since those addresses are kept, meshes_ has to leave its elements in
 * place as it grows.
 */
#include "sim/mesh_library.h"

#include <fstream>
#include <sstream>

MeshLibrary::MeshLibrary(const RootFolder& root, const Diagnostics& diagnostics)
    : root_(root), diagnostics_(diagnostics) {}

MESHHANDLE MeshLibrary::Load(const char* name) {
  const std::string key = name != nullptr ? name : "";
  const auto known = byName_.find(key);
  // A null from an earlier attempt counts as known too, so a file that could not be opened is
  // neither tried nor warned about again.
  if (known != byName_.end()) {
    return known->second;
  }
  Mesh* loaded = nullptr;
  const RootFolder::Resolution found = root_.Resolve(MESHES, key + ".msh");
  std::ifstream in;
  if (!found.path.empty()) {
    in.open(found.path, std::ios::binary);
  }
  if (in) {
    std::ostringstream content;
    content << in.rdbuf();
    meshes_.push_back(Mesh{key, found.path, content.str()});
    loaded = &meshes_.back();
    diagnostics_.Log("mesh " + key + " loaded (" + std::to_string(loaded->content.size()) + " bytes)");
  } else {
    diagnostics_.Warn("mesh \"" + key + "\": " + (found.path.empty() ? found.problem : "cannot read the file"));
  }
  byName_.emplace(key, loaded);
  return loaded;
}

// Compares addresses and never follows the handle, so a pointer that Load did not give out yields
// null.
const Mesh* MeshLibrary::Find(MESHHANDLE handle) const {
  for (const auto& [name, mesh] : byName_) {
    if (mesh != nullptr && mesh == handle) {
      return mesh;
    }
  }
  return nullptr;
}
