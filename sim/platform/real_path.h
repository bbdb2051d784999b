// The path of an existing file or folder with every link resolved, as the system itself resolves
// it: what the root folder's containment check compares.
#pragma once

#include <filesystem>
#include <system_error>

/// The absolute path of path, links resolved; empty, with error set, if it does not exist.
std::filesystem::path RealPath(const std::filesystem::path& path, std::error_code& error);
