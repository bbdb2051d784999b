#include "fuzz_world.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "geometry/vector_math.h"

namespace {

using geometry::IsFinite;
using geometry::IsValidRotation;

constexpr double kRotationTolerance = 1e-9;

std::filesystem::path MakeRoot() {
  std::random_device random;
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("corvane-fuzz-" + std::to_string(random()) + std::to_string(random()));
  std::filesystem::create_directories(root / "Modules");
  std::filesystem::create_directories(root / "Meshes" / "Corvane");
  std::filesystem::create_directories(root / "Config" / "Corvane");
  // Copies, not links: the host refuses a link that leads outside its root folder.
  std::filesystem::copy_file(CORVANE_FUZZ_MODULE, root / "Modules" / "Corvane.so");
  std::filesystem::copy_file(CORVANE_FUZZ_MESH, root / "Meshes" / "Corvane" / "Pellum.msh");
  // One reference held for the whole run: every world's load and unload then finds the module
  // mapped, and an input costs no reload. Loaded with no world current, so it announces nothing.
  if (dlopen((root / "Modules" / "Corvane.so").c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
    std::fprintf(stderr, "fuzz root: cannot load the module: %s\n", dlerror());
    std::abort();
  }
  return root;
}

void RemoveRoot() {
  std::error_code ignored;
  std::filesystem::remove_all(FuzzRoot(), ignored);
}

}  // namespace

const std::filesystem::path& FuzzRoot() {
  static const std::filesystem::path root = [] {
    std::filesystem::path made = MakeRoot();
    std::atexit(RemoveRoot);
    return made;
  }();
  return root;
}

void WriteTargetFile(std::string_view content) {
  std::ofstream out(FuzzRoot() / "Config" / "Corvane" / "target.ini", std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  Require(out.good(), "the target file could be written");
}

WorldSettings SilentSettings() {
  WorldSettings settings;
  settings.root = FuzzRoot();
  return settings;
}

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

void RequireWorldInvariants(const World& world) {
  Require(world.ViolationCount() == 0, "the module broke no host rule");
  // A pulse is referenced to the object named "Sun": the body, or where a vessel has that name
  // instead (bodies come first, so a body of the name is the one found), that vessel, whose
  // state the host keeps in the global frame.
  const bool sunIsABody = std::any_of(world.Bodies().begin(), world.Bodies().end(),
                                      [](const SimObject* body) { return body->name == "Sun"; });
  for (const SimObject* vessel : world.Vessels()) {
    Require(IsValidRotation(vessel->rotation, kRotationTolerance), "every orientation is a finite rotation");
    Require(IsFinite(vessel->EulerAngles()), "every orientation's angles are finite");
    if (vessel->createdDuringRun) {
      Require(
          sunIsABody ? vessel->reference != nullptr && vessel->reference->name == "Sun" : vessel->reference == nullptr,
          "every pulse is referenced to the body Sun, or flies in the global frame where Sun is a vessel");
    }
  }
}

void RequireCleanShutdown(const World& world) {
  const LifecycleCounts counts = world.Lifecycle();
  Require(counts.made == counts.destroyed, "ovcInit and ovcExit are paired");
  std::uint64_t withObject = 0;
  for (const SimObject* vessel : world.Vessels()) {
    withObject += vessel->lifecycle == VesselLifecycle::Destroyed ? 1 : 0;
    Require(vessel->instance == nullptr, "no module object outlives the flight");
  }
  Require(withObject == counts.made, "every vessel with an object had it destroyed");
  Require(world.ViolationCount() == 0, "the module broke no host rule, its unload included");
}
