// The aim-frame benchmarks: the module's ComputeAimFrame next to Eigen and GLM on one fixed set
// of position pairs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "bench/aim_frame_peers.h"
#include "bench/benchmark_family.h"
#include "geometry/vector_math.h"

namespace {

using geometry::AimFrame;
using geometry::ComputeAimFrame;

// Enough pairs to defeat branch prediction of the reference choice, few enough to stay in L2.
constexpr std::size_t kPairCount = 1024;
constexpr std::uint64_t kSeed = 20240611;
// Positions spread over the inner solar system, in metres.
constexpr double kPositionRange = 3.0e11;
// One pair in this many points within the y-axis cone, so the +x reference is timed as well.
constexpr std::size_t kNearYAxisEvery = 32;
constexpr double kAgreementTolerance = 1e-12;

/// The same position pairs in each library's own vector type, so no conversion is timed.
struct PositionPairs {
  std::vector<VECTOR3> self, target;
  std::vector<Eigen::Vector3d> eigenSelf, eigenTarget;
  std::vector<glm::dvec3> glmSelf, glmTarget;
};

const PositionPairs& Pairs() {
  static const PositionPairs pairs = [] {
    PositionPairs made;
    std::mt19937_64 random(kSeed);
    std::uniform_real_distribution<double> position(-kPositionRange, kPositionRange);
    std::uniform_real_distribution<double> offAxis(-1.0e-4, 1.0e-4);
    for (std::size_t i = 0; i < kPairCount; ++i) {
      const VECTOR3 self{position(random), position(random), position(random)};
      VECTOR3 target{position(random), position(random), position(random)};
      if (i % kNearYAxisEvery == 0) {
        const double along = position(random);
        target = VECTOR3{self.x + offAxis(random) * along, self.y + along, self.z + offAxis(random) * along};
      }
      made.self.push_back(self);
      made.target.push_back(target);
      made.eigenSelf.emplace_back(self.x, self.y, self.z);
      made.eigenTarget.emplace_back(target.x, target.y, target.z);
      made.glmSelf.emplace_back(self.x, self.y, self.z);
      made.glmTarget.emplace_back(target.x, target.y, target.z);
    }
    return made;
  }();
  return pairs;
}

/// The frame's rotation as nine numbers in row order, whatever the library's storage order.
struct RowOrder {
  bool valid;
  double m[3][3];
};

RowOrder FromOurs(const AimFrame& frame) {
  const MATRIX3& r = frame.rotation;
  return RowOrder{frame.valid, {{r.m11, r.m12, r.m13}, {r.m21, r.m22, r.m23}, {r.m31, r.m32, r.m33}}};
}

RowOrder FromEigen(const EigenAimFrame& frame) {
  RowOrder rows{frame.valid, {}};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      rows.m[row][column] = frame.rotation(row, column);
    }
  }
  return rows;
}

RowOrder FromGlm(const GlmAimFrame& frame) {
  RowOrder rows{frame.valid, {}};
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      rows.m[row][column] = frame.rotation[column][row];
    }
  }
  return rows;
}

bool Agree(const RowOrder& ours, const RowOrder& peer) {
  if (ours.valid != peer.valid) {
    return false;
  }
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      // Written so that a NaN disagrees.
      if (!(std::abs(ours.m[row][column] - peer.m[row][column]) <= kAgreementTolerance)) {
        return false;
      }
    }
  }
  return true;
}

void Describe(std::ostream& out, const char* peer, std::size_t pair, const RowOrder& ours, const RowOrder& other) {
  out << "AimFrame/" << peer << " disagrees with ComputeAimFrame on pair " << pair << " (valid " << ours.valid << " vs "
      << other.valid << "):";
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      out << ' ' << ours.m[row][column] << '/' << other.m[row][column];
    }
  }
  out << '\n';
}

/// Times one frame per pair per iteration. Each frame is handed to DoNotOptimize as the library
/// returns it, so every implementation is forced to compute and store its whole result.
template <class Vector, class ComputeFrame>
void TimeFrames(benchmark::State& state, const std::vector<Vector>& self, const std::vector<Vector>& target,
                ComputeFrame computeFrame) {
  for (auto _ : state) {
    for (std::size_t i = 0; i < kPairCount; ++i) {
      auto frame = computeFrame(self[i], target[i]);
      benchmark::DoNotOptimize(frame);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kPairCount));
  state.counters["frames"] = static_cast<double>(kPairCount);
  state.counters["per_frame"] = benchmark::Counter(
      static_cast<double>(kPairCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void AimFrameOurs(benchmark::State& state) {
  const PositionPairs& pairs = Pairs();
  TimeFrames(state, pairs.self, pairs.target,
             [](const VECTOR3& self, const VECTOR3& target) { return ComputeAimFrame(self, target); });
}

void AimFrameEigen(benchmark::State& state) {
  const PositionPairs& pairs = Pairs();
  TimeFrames(state, pairs.eigenSelf, pairs.eigenTarget, [](const Eigen::Vector3d& self, const Eigen::Vector3d& target) {
    return ComputeAimFrameWithEigen(self, target);
  });
}

void AimFrameGlm(benchmark::State& state) {
  const PositionPairs& pairs = Pairs();
  TimeFrames(state, pairs.glmSelf, pairs.glmTarget,
             [](const glm::dvec3& self, const glm::dvec3& target) { return ComputeAimFrameWithGlm(self, target); });
}

void AimFrameGlmLookAt(benchmark::State& state) {
  const PositionPairs& pairs = Pairs();
  TimeFrames(state, pairs.glmSelf, pairs.glmTarget, [](const glm::dvec3& self, const glm::dvec3& target) {
    return ComputeAimFrameWithGlmLookAt(self, target);
  });
}

// Computes every pair's frame with all four implementations; writes each pair on which any
// element differs by more than 1e-12 (or validity differs) to errors and returns false then:
// timing frames that differ would compare different work.
bool AimFramesAgree(std::ostream& errors) {
  const PositionPairs& pairs = Pairs();
  bool allAgree = true;
  for (std::size_t i = 0; i < kPairCount; ++i) {
    const RowOrder ours = FromOurs(ComputeAimFrame(pairs.self[i], pairs.target[i]));
    const RowOrder eigen = FromEigen(ComputeAimFrameWithEigen(pairs.eigenSelf[i], pairs.eigenTarget[i]));
    const RowOrder glm = FromGlm(ComputeAimFrameWithGlm(pairs.glmSelf[i], pairs.glmTarget[i]));
    const RowOrder lookAt = FromGlm(ComputeAimFrameWithGlmLookAt(pairs.glmSelf[i], pairs.glmTarget[i]));
    if (!ours.valid) {
      errors << "pair " << i << " gives no frame; every pair of the set must\n";
      allAgree = false;
    }
    if (!Agree(ours, eigen)) {
      Describe(errors, "eigen", i, ours, eigen);
      allAgree = false;
    }
    if (!Agree(ours, glm)) {
      Describe(errors, "glm", i, ours, glm);
      allAgree = false;
    }
    if (!Agree(ours, lookAt)) {
      Describe(errors, "glm_lookat", i, ours, lookAt);
      allAgree = false;
    }
  }
  return allAgree;
}

// AimFrame/ours, AimFrame/eigen, AimFrame/glm and AimFrame/glm_lookat.
void RegisterAimFrameBenchmarks() {
  benchmark::RegisterBenchmark("AimFrame/ours", AimFrameOurs);
  benchmark::RegisterBenchmark("AimFrame/eigen", AimFrameEigen);
  benchmark::RegisterBenchmark("AimFrame/glm", AimFrameGlm);
  benchmark::RegisterBenchmark("AimFrame/glm_lookat", AimFrameGlmLookAt);
}

void PrintAimFrameSummary(const SummaryFigures& figures, std::ostream& out) {
  const double ours = figures.NanosecondsPerItem("AimFrame/ours");
  if (ours < 0) {
    return;
  }
  out << "Aim frame, ns per frame\n";
  double fastestPeer = -1.0;
  const char* fastestName = "";
  for (const char* library : {"ours", "eigen", "glm", "glm_lookat"}) {
    const double nanoseconds = figures.NanosecondsPerItem(std::string("AimFrame/") + library);
    char line[96];
    std::snprintf(line, sizeof line, "  %-12s%s\n", library, FormatNanoseconds(nanoseconds).c_str());
    out << line;
    if (std::string(library) != "ours" && nanoseconds >= 0 && (fastestPeer < 0 || nanoseconds < fastestPeer)) {
      fastestPeer = nanoseconds;
      fastestName = library;
    }
  }
  if (fastestPeer > 0) {
    out << "  ours / fastest peer (" << fastestName << "): " << FormatValue("%.3f", ours / fastestPeer) << '\n';
  }
}

[[maybe_unused]] const bool kRegistered = AddBenchmarkFamily(
    {"AimFrame", 10, RegisterAimFrameBenchmarks, {"per_frame"}, PrintAimFrameSummary, AimFramesAgree, nullptr});

}  // namespace
