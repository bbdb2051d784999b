// A step of the whole world, the host's propagation and every vessel's aim through the real
// module file, allocates nothing once the vessels exist. Every operator new of this executable
// is counted; the module's allocations are counted too, because the module resolves operator
// new from the executable that loads it, as it does every other host symbol. And a host
// function whose allocation fails fails the call, never throwing into the module's frames.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include "geometry/vector_math.h"
#include "sim/base/user_error.h"
#include "sim/world/world.h"
#include "simulator_api/oapi.h"

namespace {

std::atomic<std::size_t> allocationCount{0};
std::atomic<bool> outOfMemory{false};  ///< while set, every allocation fails

void* CountedAllocation(std::size_t size) {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  if (outOfMemory.load(std::memory_order_relaxed)) {
    return nullptr;
  }
  // malloc(0) may return null; operator new must not.
  return std::malloc(size == 0 ? 1 : size);
}

void* CountedAlignedAllocation(std::size_t size, std::align_val_t alignment) {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  return std::aligned_alloc(align, (size + align - 1) / align * align);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* memory = CountedAllocation(size)) {
    return memory;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAllocation(size); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  if (void* memory = CountedAlignedAllocation(size, alignment)) {
    return memory;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment) { return operator new(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return CountedAlignedAllocation(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return CountedAlignedAllocation(size, alignment);
}
// The replaced operators are malloc and free underneath; optimised, GCC sees through them and
// takes a free of what operator new handed out for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { std::free(memory); }

namespace {

using geometry::AimFrame;
using geometry::ComputeAimFrame;

constexpr int kVesselCount = 1000;
constexpr int kStepsCounted = 5;
constexpr double kStepLength = 10.0;  // s

/// The build folder is a host root folder: the module in Modules/, its target in Config/.
WorldSettings SilentSettings() {
  WorldSettings settings;
  settings.root = CORVANE_ROOT_DIR;
  return settings;
}

class WholeWorld : public ::testing::Test {
 protected:
  WholeWorld() : world(SilentSettings()) {
    sunHandle = world.AddBody("Sun", {0, 0, 0}, {0, 0, 0});
    marsHandle = world.AddBody("Mars", {2.279e11, 0, 0}, {0, 24070, 0});
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> position(-2.0e11, 2.0e11);
    std::uniform_real_distribution<double> velocity(-3.0e4, 3.0e4);
    for (int i = 0; i < kVesselCount; ++i) {
      VESSELSTATUS2 status;
      std::memset(&status, 0, sizeof status);
      status.version = 2;
      status.rbody = sunHandle;
      status.rpos = VECTOR3{position(random), position(random), position(random)};
      status.rvel = VECTOR3{velocity(random), velocity(random), velocity(random)};
      world.CreateVessel("Pellum", "Corvane", status);
    }
  }

  std::size_t AllocationsDuring(int steps) {
    const std::size_t before = allocationCount.load();
    for (int i = 0; i < steps; ++i) {
      world.Step(kStepLength);
    }
    return allocationCount.load() - before;
  }

  /// Every vessel's orientation is the aim frame from where it is now to where Mars is now.
  void ExpectEveryVesselAimsAtMars() const {
    const SimObject& mars = *static_cast<const SimObject*>(marsHandle);
    for (const SimObject* vessel : world.Vessels()) {
      const AimFrame frame = ComputeAimFrame(world.GlobalPosition(*vessel), world.GlobalPosition(mars));
      ASSERT_TRUE(frame.valid);
      // Bit for bit, signed zeros included: the host keeps exactly what the module set.
      // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
      ASSERT_EQ(std::memcmp(&vessel->rotation, &frame.rotation, sizeof frame.rotation), 0)
          << "vessel id " << vessel->id << " does not point at Mars";
    }
  }

  World world;
  OBJHANDLE sunHandle = nullptr;
  OBJHANDLE marsHandle = nullptr;
};

TEST_F(WholeWorld, StepsAllocateNothingOnceTheVesselsExist) {
  ASSERT_EQ(world.Vessels().size(), static_cast<std::size_t>(kVesselCount));
  EXPECT_EQ(AllocationsDuring(kStepsCounted), 0u);
  // The steps did the work whose allocations were counted: every vessel moved and turned.
  ExpectEveryVesselAimsAtMars();
}

TEST_F(WholeWorld, CountingSeesTheLaunchAndTheStepsAfterItStillAllocateNothing) {
  world.Step(kStepLength);
  world.SetFocus(world.Vessels().front());
  const std::size_t beforeLaunch = allocationCount.load();
  world.SendKey(kKeyK, true);
  world.SendKey(kKeyK, false);
  // A launch creates a vessel in the host and its object in the module: the count must see it,
  // or a zero count for the steps would prove nothing.
  ASSERT_EQ(world.Vessels().size(), static_cast<std::size_t>(kVesselCount + 1));
  EXPECT_GT(allocationCount.load() - beforeLaunch, 0u);

  // The pulse flies from the next step on; that step and the later ones allocate nothing.
  EXPECT_EQ(AllocationsDuring(kStepsCounted), 0u);
  ExpectEveryVesselAimsAtMars();
}

// Each host function that allocates, called as a module calls it while the host has no memory
// left: it returns its failure value, and the run's error names the call.
struct OutOfMemoryCase {
  const char* call;
  const void* (*serve)(OBJHANDLE sun);  ///< the call, its result as an address
};

void PrintTo(const OutOfMemoryCase& c, std::ostream* out) { *out << c.call; }

class OutOfMemoryTest : public ::testing::TestWithParam<OutOfMemoryCase> {};

TEST_P(OutOfMemoryTest, AHostFunctionThatRunsOutOfMemoryFailsTheCallAndTheRunEndsNamingIt) {
  World world(SilentSettings());
  const OBJHANDLE sun = world.AddBody("Sun", {0, 0, 0}, {0, 0, 0});
  outOfMemory = true;
  const void* result = GetParam().serve(sun);
  outOfMemory = false;

  EXPECT_EQ(result, nullptr);
  try {
    world.ThrowIfViolated();
    ADD_FAILURE() << "the failed call ends no run";
  } catch (const UserError& error) {
    EXPECT_EQ(std::string(error.what()),
              std::string(GetParam().call) + ": the host ran out of memory serving the module's call");
  }
  // Served again once there is memory: the world is as it was.
  EXPECT_NE(GetParam().serve(sun), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, OutOfMemoryTest,
    ::testing::Values(OutOfMemoryCase{"oapiOpenFile",
                                      [](OBJHANDLE) -> const void* {
                                        return oapiOpenFile("Corvane\\target.ini", FILE_IN, CONFIG);
                                      }},
                      OutOfMemoryCase{"oapiLoadMeshGlobal",
                                      [](OBJHANDLE) -> const void* { return oapiLoadMeshGlobal("Corvane\\Pellum"); }},
                      OutOfMemoryCase{"oapiCreateVesselEx",
                                      [](OBJHANDLE sun) -> const void* {
                                        VESSELSTATUS2 status;
                                        std::memset(&status, 0, sizeof status);
                                        status.version = 2;
                                        status.rbody = sun;
                                        status.rpos = VECTOR3{1e9, 0, 0};
                                        return oapiCreateVesselEx("Pellum", "Corvane", &status);
                                      }}),
    [](const ::testing::TestParamInfo<OutOfMemoryCase>& info) { return std::string(info.param.call); });

}  // namespace
