// The system's own words for why a call failed, to follow a file's name in a message.
#pragma once

#include <string>

/// What the system says of error code (GetLastError's on Windows, errno's elsewhere) and the
/// number: "Module not found (error 126)". Windows' texts name what they are about as "%1"
/// ("%1 is not a valid Win32 application"): it is written as "the file", which messages name
/// before it. A code the system has no text for gives "error N" alone.
std::string SystemErrorText(unsigned long code);

/// SystemErrorText of the error the system call that just failed left: errno's, on Windows
/// GetLastError's. Read first thing, before another call can change it.
std::string LastErrorText();
