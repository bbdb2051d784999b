// Arbitrary bytes as Config/Corvane/target.ini, read through the real set-up path: the host's
// item reader and the real module file loaded in-process. Long values, no line end, NUL bytes,
// many items, no TARGET at all: the vessel either has the target the host's own reader names
// and turns to it and launches on K, or it stays idle; it never reads past a buffer (ASan).
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_world.h"
#include "sim/formats/config_items.h"

namespace {

constexpr std::size_t kLongestValue = 255;  // what the item reader hands out at most

// The object the module should aim at, by the host's own reading of the file; null for none.
const SimObject* ExpectedTarget(const World& world, std::string_view content, const SimObject& emitter) {
  const ConfigItems items = ConfigItems::Parse(content);
  const std::string* value = items.Find("TARGET");
  if (value == nullptr || value->size() > kLongestValue) {
    return nullptr;
  }
  // The module sees the value as C text: it ends at the first NUL.
  const SimObject* target = world.FindByName(value->c_str());
  // The emitter itself is at its own place: there is no direction to aim in.
  return target != &emitter ? target : nullptr;
}

bool IsIdentity(const MATRIX3& r) {
  return r.m11 == 1 && r.m12 == 0 && r.m13 == 0 && r.m21 == 0 && r.m22 == 1 && r.m23 == 0 && r.m31 == 0 && r.m32 == 0 &&
         r.m33 == 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  WriteTargetFile(content);
  {
    World world(SilentSettings());
    world.AddBody("Sun", {0, 0, 0}, {0, 0, 0});
    world.AddBody("Mars", {2e11, 0, 1.1e11}, {0, 0, 0});
    world.AddBody(std::string(kLongestValue, 'M'), {-3e11, 0, 0}, {0, 0, 0});
    const VesselBlock block{"Emitter", "Corvane", {"RPOS 1e9 0 0"}, {1}, 1};
    OBJHANDLE emitterHandle = world.LoadVessel(block, "fuzz");
    const SimObject& emitter = *world.FindObject(emitterHandle);
    world.SetFocus(emitterHandle);
    const KeyEvent pressK[] = {{1, kKeyK, true}, {1, kKeyK, false}};
    world.Step(1.0, pressK, 2);
    RequireWorldInvariants(world);

    const SimObject* target = ExpectedTarget(world, content, emitter);
    if (target == nullptr) {
      Require(IsIdentity(emitter.rotation), "a vessel without a target keeps its orientation");
      Require(world.Vessels().size() == 1, "a vessel without a target launches nothing");
    } else {
      const VECTOR3 own = world.GlobalPosition(emitter);
      const VECTOR3 there = world.GlobalPosition(*target);
      const VECTOR3 to{there.x - own.x, there.y - own.y, there.z - own.z};
      const double distance = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
      const MATRIX3& r = emitter.rotation;
      Require(std::fabs(r.m13 - to.x / distance) < 1e-12 && std::fabs(r.m23 - to.y / distance) < 1e-12 &&
                  std::fabs(r.m33 - to.z / distance) < 1e-12,
              "a vessel with a target points +z at it");
      Require(world.Vessels().size() == 2, "K launches one pulse towards the target");
    }
    world.Shutdown();
    RequireCleanShutdown(world);
  }
  return 0;
}
