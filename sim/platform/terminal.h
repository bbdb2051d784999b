// Whether the host's error stream is a terminal: only there is a line redrawn in place (progress)
// any use, and logs and captured output stay clean of it.
#pragma once

/// True when stderr is a terminal.
bool StderrIsTerminal();
