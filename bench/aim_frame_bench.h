// The aim-frame benchmarks: the module's ComputeAimFrame next to Eigen and GLM on one fixed set
// of position pairs.
#pragma once

#include <ostream>

/// Computes every pair's frame with all four implementations; writes each pair on which any
/// element differs by more than 1e-12 (or validity differs) to errors and returns false then.
bool AimFramesAgree(std::ostream& errors);

/// Registers AimFrame/ours, AimFrame/eigen, AimFrame/glm and AimFrame/glm_lookat.
void RegisterAimFrameBenchmarks();
