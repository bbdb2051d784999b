/*
 * Reads mesh files on first request and answers repeated requests from a map by name. The handle
 * is the address of the stored mesh, so it can be checked later by comparing addresses.
 */
#include "sim/world/mesh_library.h"

#include <utility>

#include "sim/base/number_format.h"
#include "sim/base/text_fields.h"
#include "sim/platform/file_contents.h"
#include "sim/platform/utf8_names.h"

MeshLibrary::MeshLibrary(const RootFolder& root, const Diagnostics& diagnostics)
    : root_(root), diagnostics_(diagnostics) {}

MESHHANDLE MeshLibrary::Load(const char* name) {
  const std::string key = name != nullptr ? name : "";
  const auto known = byName_.find(key);
  if (known != byName_.end()) {
    return known->second;
  }
  Mesh* loaded = nullptr;
  const Result<std::filesystem::path> found = root_.Resolve(MESHES, key + ".msh");
  Result<std::string> read = !found ? Result<std::string>(found.problem()) : ReadFileContents(*found, kMeshFileLimit);
  const std::string problem = read ? "" : read.error();
  if (read) {
    meshes_.push_back(Mesh{key, *found, std::move(*read)});
    // Adding at the end of a deque does not move its elements, so handles given out earlier stay
    // valid.
    loaded = &meshes_.back();
    diagnostics_.Log("mesh " + key + " loaded (" + CountOf(loaded->content.size(), "byte", "bytes") + ")");
  } else {
    diagnostics_.Warn("mesh " + Quoted(key) + ": " + (!found ? problem : Utf8Name(*found) + ": " + problem));
  }
  // A failure is stored too, so a missing mesh is searched for and warned about once per name.
  byName_.emplace(key, loaded);
  return loaded;
}

const Mesh* MeshLibrary::Find(MESHHANDLE handle) const {
  for (const auto& [name, mesh] : byName_) {
    // Null entries are skipped, so a null handle does not match a name that failed to load.
    if (mesh != nullptr && mesh == handle) {
      return mesh;
    }
  }
  return nullptr;
}
