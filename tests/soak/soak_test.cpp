// A long flight through the real module file: 10,000 launches with a step between each, then
// the unload. Every module object made is destroyed exactly once, no file stays open, the heap
// grows by the same amount for every vessel and by nothing while vessels merely fly, and
// after the unload it is back where it started.
//
// Only the emitter may read its target file (--fail open-file:1 in corvane-sim terms): the
// pulses stay idle, so that the 50 million after-step callbacks of the flight stay cheap, and
// the focus goes back to the emitter before each launch.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "live_heap.h"
#include "sim/world/world.h"

namespace {

constexpr int kLaunches = 10000;
constexpr int kFirstCheckpoint = 2000;
constexpr int kMiddleCheckpoint = 6000;
constexpr int kStepsWithoutLaunches = 20;
// Containers that double (the vessel list, the handle set's buckets) spread their growth
// unevenly over the vessels; a tenth is far more than they add, and far less than a leak of
// one more block per vessel would.
constexpr double kPerVesselTolerance = 0.1;

// File handles of the process, where the platform lets a test count them; -1 elsewhere.
long OpenFileHandles() {
#if defined(__linux__)
  std::error_code error;
  long count = 0;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end; it.increment(error)) {
    ++count;
  }
  return error ? -1 : count;
#else
  return -1;
#endif
}

WorldSettings SoakSettings() {
  WorldSettings settings;
  settings.root = CORVANE_ROOT_DIR;
  settings.faults.Add(FaultRule{FallibleService::OpenFile, 1});
  return settings;
}

struct Checkpoint {
  std::size_t vessels;
  LiveHeap heap;
};

// One flight: the emitter launches `launches` pulses, one per step; checkpoints note the heap.
void Fly(int launches, Checkpoint* first, Checkpoint* middle, Checkpoint* last) {
  World world(SoakSettings());
  world.AddBody("Sun", {0, 0, 0}, {0, 0, 0});
  world.AddBody("Mars", {2e11, 0, 1.1e11}, {0, 0, 0});
  const VesselBlock block{"Emitter", "Corvane", {"RPOS 1e9 0 0"}, {1}, 1};
  OBJHANDLE emitter = world.LoadVessel(block, "soak");
  const KeyEvent pressK[] = {{1, kKeyK, true}, {1, kKeyK, false}};
  for (int launch = 1; launch <= launches; ++launch) {
    world.SetFocus(emitter);
    world.Step(1.0, pressK, 2);
    const Checkpoint now{world.Vessels().size(), CurrentLiveHeap()};
    if (first != nullptr && launch == kFirstCheckpoint) {
      *first = now;
    } else if (middle != nullptr && launch == kMiddleCheckpoint) {
      *middle = now;
    }
  }
  ASSERT_EQ(world.Vessels().size(), static_cast<std::size_t>(launches) + 1) << "every K launched one pulse";
  ASSERT_EQ(world.Files().OpenCount(), 0u) << "every file a vessel opened was closed";

  if (last != nullptr) {
    *last = Checkpoint{world.Vessels().size(), CurrentLiveHeap()};
    for (int step = 0; step < kStepsWithoutLaunches; ++step) {
      world.Step(1.0);
    }
    const LiveHeap flown = CurrentLiveHeap();
    EXPECT_EQ(flown.bytes, last->heap.bytes) << "flying without launches holds on to nothing";
    EXPECT_EQ(flown.blocks, last->heap.blocks);
  }

  world.Shutdown();
  EXPECT_EQ(world.Lifecycle().made, static_cast<std::uint64_t>(launches) + 1);
  EXPECT_EQ(world.Lifecycle().destroyed, world.Lifecycle().made) << "one ovcExit for every ovcInit";
  EXPECT_EQ(world.ViolationCount(), 0u) << world.FirstViolation();
  EXPECT_TRUE(world.Modules().Modules().empty()) << "the module was unloaded";
}

double BytesPerVessel(const Checkpoint& from, const Checkpoint& to) {
  return static_cast<double>(to.heap.bytes - from.heap.bytes) / static_cast<double>(to.vessels - from.vessels);
}

TEST(SoakTest, TenThousandLaunchesThenUnloadLeaveNothingBehind) {
  // A short flight first, so that what the process sets up once (the loader, locale and
  // filesystem state) is in place before the heap is measured.
  Fly(10, nullptr, nullptr, nullptr);
  const LiveHeap before = CurrentLiveHeap();
  const long handlesBefore = OpenFileHandles();

  Checkpoint first{};
  Checkpoint middle{};
  Checkpoint last{};
  Fly(kLaunches, &first, &middle, &last);

  const LiveHeap after = CurrentLiveHeap();
  EXPECT_EQ(after.bytes, before.bytes) << "everything the flight allocated was released";
  EXPECT_EQ(after.blocks, before.blocks);
  EXPECT_EQ(OpenFileHandles(), handlesBefore) << "no file handle stays open";

  const double early = BytesPerVessel(first, middle);
  const double late = BytesPerVessel(middle, last);
  ::testing::Test::RecordProperty("bytes_per_vessel_early", std::to_string(early));
  ::testing::Test::RecordProperty("bytes_per_vessel_late", std::to_string(late));
  EXPECT_GT(early, 0.0);
  EXPECT_NEAR(late, early, early * kPerVesselTolerance)
      << "bytes per vessel from " << first.vessels << " to " << middle.vessels << " vessels: " << early << ", from "
      << middle.vessels << " to " << last.vessels << ": " << late;
}

}  // namespace
