// The path of an existing file or folder with every link resolved, as the system itself resolves
// it: what the root folder's containment check compares.
#pragma once

#include <filesystem>
#include <system_error>

/// The absolute path of path, links resolved; empty, with error set, if it does not exist.
std::filesystem::path RealPath(const std::filesystem::path& path, std::error_code& error);

/// Whether two file names, as given, would end up as one file: the same path however spelled
/// (relative or absolute, "." and ".." parts, links, letter case on Windows), or two names of
/// one existing file (hard links).
bool NameOneFile(const std::filesystem::path& a, const std::filesystem::path& b);
