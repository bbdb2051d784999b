// Where the running executable lives: its folder is the default root folder.
#pragma once

#include <filesystem>

/// The folder of the running executable; from argv0 when the system cannot say.
std::filesystem::path ExecutableFolder(const char* argv0);
