// Binding the module's host functions at load time, in the process that loads it, by the rules
// of binding/equivalence.h: the DLL start-up's first step.
#pragma once

#include <windows.h>

/// Fills every import slot of the module (host_function_table.h) from the loaded file that
/// provides the host functions: the process's executable, or else the first loaded module with
/// a candidate for the first function the module requires. A need bound exactly or by an
/// equivalent declaration gets the export's address; an optional function the host lacks stays
/// null; a default callback the host does not export gets the module's own. False if any need
/// stays unbound: the module then writes one debug message (OutputDebugStringA) that names
/// every such function and why, and nothing of it has run.
bool BindHostFunctions(HINSTANCE self);
