// Reading a whole file the host was given or found: a scenario, a configuration file, a mesh, a
// module file or an executable. Each kind has a size limit (docs/scenario.md, "Size limits"):
// a file over it is refused by name before any of it is read, and the reading stops at the limit
// in case the file grows meanwhile or is one whose size the system does not know.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "sim/base/result.h"

/// The size limits of the files the host reads whole, one for each kind.
inline constexpr std::uint64_t kMebibyte = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kConfigFileLimit = kMebibyte;        ///< Config/: target.ini, <Class>.cfg
inline constexpr std::uint64_t kMeshFileLimit = 64 * kMebibyte;     ///< Meshes/<name>.msh
inline constexpr std::uint64_t kModuleFileLimit = 256 * kMebibyte;  ///< a module file, an executable
/// The scenario flown. A 32-bit host (the Windows one) has no gigabyte of address space in one
/// piece for it: 256 MiB there, read and its vessel blocks copied in 512 MiB.
inline constexpr std::uint64_t kScenarioFileLimit = (sizeof(void*) >= 8 ? 1024 : 256) * kMebibyte;

/// The bytes of file, at most limit of them (one of the limits above, or another well below the
/// largest count), or why they could not be read, to follow the file's name in a message: "is a
/// folder, not a file", "no such file", "cannot open the file", "3221225472 bytes, over the limit
/// of 1 GiB", "larger than the limit of 1 MiB" (found while reading), "not enough memory to read
/// it (900000000 bytes)"... Only an ordinary file (or a link to one) counts: a folder opens as a
/// stream on some systems and then reads as nothing, and a stream that never opened has no error
/// state to show.
[[nodiscard]] Result<std::string> ReadFileContents(const std::filesystem::path& file, std::uint64_t limit);

/// A size in bytes for messages, in the largest binary unit it is a whole number of: "1 MiB",
/// "1 GiB", "1000 bytes".
std::string SizeText(std::uint64_t bytes);
