// Reading a whole file the host was given or found: a scenario, a configuration file, a mesh.
#pragma once

#include <filesystem>
#include <string>

/// The bytes of file into content; empty when they were all read, else why not ("is a folder,
/// not a file", "cannot open", "cannot read"), to follow the file's name in a message. Only an
/// ordinary file (or a link to one) counts: a folder opens as a stream on some systems and then
/// reads as nothing, and a stream that never opened has no error state to show.
std::string ReadFileContents(const std::filesystem::path& file, std::string& content);
