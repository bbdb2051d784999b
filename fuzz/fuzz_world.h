// What the host-level fuzzers share: a root folder of their own holding a copy of the real
// module file and its mesh, silent world settings, and the invariants every flown world keeps.
#pragma once

#include <string>
#include <string_view>

#include "sim/world/world.h"

/// The fuzzers' root folder, made on first use in the temporary folder and removed at exit:
/// Modules/Corvane.so (kept loaded for the whole process, so that an input costs no reload),
/// Meshes/Corvane/Pellum.msh and Config/Corvane/target.ini.
const std::filesystem::path& FuzzRoot();

/// Replaces Config/Corvane/target.ini under the root with exactly these bytes.
void WriteTargetFile(std::string_view content);

/// Settings of a world in the fuzz root that logs nothing.
WorldSettings SilentSettings();

/// Stops the run with a finding when condition is false; what names the broken invariant.
void Require(bool condition, const char* what);

/// Every vessel's orientation is a finite orthonormal rotation and its state is finite, every
/// vessel created in flight is referenced to the body "Sun", and the host saw no violation.
void RequireWorldInvariants(const World& world);

/// After Shutdown: every module object made was destroyed exactly once, and nothing is open.
void RequireCleanShutdown(const World& world);
