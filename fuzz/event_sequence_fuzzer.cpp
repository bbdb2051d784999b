// A decoded stream of events against a small world flown by the real module: steps of any
// length, key events with arbitrary keyboard tables, focus changes to any vessel or to things
// that are not vessels, and launches. After every event every orientation is a finite
// orthonormal rotation, every pulse is referenced to the Sun and the module broke no host rule;
// at the end every ovcInit is paired with one ovcExit.
#include <array>
#include <cstdint>
#include <cstring>

#include "fuzz_world.h"
#include "sim/base/user_error.h"

namespace {

// Every K event launches a pulse, and every step calls every vessel: more vessels than this
// make an input slow without reaching anything new.
constexpr std::size_t kMostVessels = 48;

class ByteStream {
 public:
  ByteStream(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

enum Event : std::uint8_t { kStep, kKey, kKeyboardTable, kFocus, kLaunch, kStepWithKeys, kEventCount };

double StepLength(std::uint8_t code) {
  // From a millisecond to a little over a day, and a few extremes.
  switch (code) {
    case 0:
      return 1e-300;
    case 1:
      return 1e300;
    default:
      return 1e-3 * static_cast<double>(code) * static_cast<double>(code) * static_cast<double>(code) / 16.0;
  }
}

// A step that would take a state beyond the finite numbers is refused as a whole: the world
// stays as the step's key events left it, which the invariants then check as after any step.
void StepUnlessItOverflows(World& world, double dt, const KeyEvent* keys = nullptr, std::size_t keyCount = 0) {
  try {
    world.Step(dt, keys, keyCount);
  } catch (const StateOverflow&) {
    Require(world.ViolationCount() == 0, "an overflowing step is refused, not a module's fault");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  WriteTargetFile("TARGET = Mars\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteStream in(data, size);
  World world(SilentSettings());
  world.AddBody("Sun", {0, 0, 0}, {0, 0, 0});
  OBJHANDLE earth = world.AddBody("Earth", {1.496e11, 0, 0}, {0, 0, 29780});
  world.AddBody("Mars", {2e11, 0, 1.1e11}, {-11500, 0, 20900});
  world.LoadVessel(VesselBlock{"Emitter", "Corvane", {"RBODY Earth", "RPOS 7e6 0 0", "RVEL 0 0 7546"}, {1, 2, 3}, 1},
                   "fuzz");
  world.LoadVessel(VesselBlock{"Drifter", "Corvane", {"RPOS -1e11 2e10 0", "AROT 1 2 3"}, {1, 2}, 1}, "fuzz");
  world.SetFocus(world.Vessels().front());
  RequireWorldInvariants(world);

  while (!in.Empty()) {
    const bool roomForPulses = world.Vessels().size() < kMostVessels;
    const std::size_t vesselsBefore = world.Vessels().size();
    switch (in.Next() % kEventCount) {
      case kStep:
        StepUnlessItOverflows(world, StepLength(in.Next()));
        break;
      case kKey: {
        const DWORD key = in.Next();
        const bool down = (in.Next() & 1) != 0;
        if (roomForPulses) {
          world.SendKey(key, down);
        }
        break;
      }
      case kKeyboardTable: {
        // 32 bytes of held bits, and noise in the other bits of every byte.
        std::array<std::uint8_t, 32> held{};
        for (std::uint8_t& byte : held) {
          byte = in.Next();
        }
        const std::uint8_t noise = in.Next();
        std::array<char, 256> table{};
        for (std::size_t key = 0; key < table.size(); ++key) {
          const bool down = (held[key / 8] >> (key % 8) & 1) != 0;
          table[key] = static_cast<char>((down ? 0x80 : 0) | ((noise + key * 37) & 0x7F));
        }
        world.SetKeyboardTable(table);
        break;
      }
      case kFocus: {
        const std::uint8_t which = in.Next();
        // Mostly vessels; sometimes a body or nothing, which the host must refuse.
        OBJHANDLE next = which == 255 ? earth : which == 254 ? nullptr : world.Vessels()[which % vesselsBefore];
        world.SetFocus(next);
        break;
      }
      case kLaunch:
        if (roomForPulses) {
          world.SendKey(kKeyK, true);
          world.SendKey(kKeyK, false);
        }
        break;
      case kStepWithKeys: {
        const KeyEvent keys[] = {{1, in.Next(), true}, {1, kKeyK, (in.Next() & 1) != 0}};
        StepUnlessItOverflows(world, StepLength(in.Next()), keys, roomForPulses ? 2 : 0);
        break;
      }
      default:
        break;
    }
    RequireWorldInvariants(world);
    if (world.Vessels().size() > vesselsBefore) {
      Require(world.Focus() == world.Vessels().back(), "a new pulse takes the focus");
    }
  }
  world.Shutdown();
  RequireCleanShutdown(world);
  return 0;
}
