// The standard streams a run is started without. A descriptor (a handle on Windows) of 0, 1 or
// 2 left closed, as cron or a service may start a program, would be handed to the first file the
// run opens, and the event log and warnings would then be written into that output file. Each
// one closed is therefore opened on the null device before anything else happens, as daemons
// and the system's own tools do.
#pragma once

/// Opens the null device on each of standard input, output and error that is closed: on
/// Windows the standard handle and the C runtime's stream. False if one could not be opened
/// (the run must not go on: its first file would take that place).
[[nodiscard]] bool OpenClosedStandardStreams();
