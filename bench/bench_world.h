// What the benchmarks that run corvane-sim's world with the real module share: a silent world
// of many vessels of one class, and the figure per item a benchmark reports.
#pragma once

#include <benchmark/benchmark.h>

#include "sim/world/world.h"

/// A silent world with the Sun, the target Mars, and `count` vessels of one class, named
/// "Pellum" like the pulses of a long session, spread over the inner solar system at rest (the
/// same places every run). Each world loads its module file itself and unloads it when it ends.
/// A file kept mapped beside it, by its path, would take the name of every world's descriptor
/// as a name of its own, and a later world loading another module through a descriptor of that
/// number would be handed the first module again: HostStep's Idle vessels were Corvane ones.
class BenchWorld {
 public:
  BenchWorld(const char* className, int count);

  /// Adds one more vessel of the class at a position (m) relative to the Sun.
  OBJHANDLE AddVessel(const char* className, const VECTOR3& position);

  World& world() { return world_; }

 private:
  World world_;
  OBJHANDLE sun_ = nullptr;
};

/// Reports itemsPerIteration items per iteration through counter, as seconds per item.
void SetPerItem(benchmark::State& state, const char* counter, double itemsPerIteration);
