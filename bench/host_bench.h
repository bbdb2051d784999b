// The benchmarks that fly the real Corvane module in corvane-sim's world, in this process.
#pragma once

#include <string>
#include <vector>

/// Vessels aiming at one target in AimAtTarget/<n> and HostStep/<n>.
constexpr int kAimingVesselCounts[] = {1, 1000, 100000};
/// Vessels already in the world when Launch/<n> launches a pulse.
constexpr int kVesselsPresentAtLaunch[] = {10, 1000, 100000};

/// Registers AimAtTarget/<n>, HostStep/<n> and Launch/<n>; a no-op without the host.
void RegisterHostBenchmarks();

/// One memory figure: bytes per vessel of some part of the host or the module.
struct MemoryFigure {
  std::string key;          ///< its name in the JSON context, e.g. "host_heap_bytes_per_vessel"
  double bytes;             ///< per vessel
  std::string description;  ///< what was measured, for the console summary

  std::string Describe() const;
};

/// Bytes per vessel in the host and in the module; empty without the host.
std::vector<MemoryFigure> MemoryPerVessel();
