// The path of an existing file or folder with every link resolved, as the system itself resolves
// it: what the root folder's containment check compares; and whether a path is a folder at all.
#pragma once

#include <filesystem>
#include <system_error>

#include "sim/base/result.h"

/// The absolute path of path, links resolved; empty, with error set, if it does not exist.
std::filesystem::path RealPath(const std::filesystem::path& path, std::error_code& error);

/// Whether path is an existing folder, links followed: the problem "not a folder", with the
/// system's words in brackets where it could not tell.
[[nodiscard]] Status CheckFolder(const std::filesystem::path& path);
