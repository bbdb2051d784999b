// Names as the host holds them: UTF-8 text, whatever the system's own encoding of names is. On
// Windows a file name is UTF-16 and the narrow command line and narrow file calls hold only the
// characters of the ANSI code page, so a name such as "rüt火星" would lose its last two there:
// the arguments are taken from the wide command line, and every name becomes a path, and a path
// becomes text for a message, through these functions alone. Elsewhere they change nothing.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

/// The path a UTF-8 name denotes; bytes that are no UTF-8 stand for U+FFFD on Windows (never an
/// exception), and for themselves elsewhere.
std::filesystem::path PathFromUtf8(std::string_view name);

/// The path as UTF-8 text, with "/" between its parts: what messages name a file by.
std::string Utf8Name(const std::filesystem::path& path);

/// The arguments after the program's name, as UTF-8: on Windows read from the wide command line
/// (argv holds the code page's characters only), elsewhere argv as it is.
std::vector<std::string> CommandLineArguments(int argc, char** argv);
