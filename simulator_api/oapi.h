// The host's free functions that the module calls. The host executable defines every one of
// them; the module resolves them from it when it is loaded. All are called on the host's
// simulation thread only, and none takes ownership of a pointer it is given.
#pragma once

#include "simulator_api/types.h"

/// Announces a freshly attached module to the host; hModule identifies the module to its loader.
OAPIFUNC void InitLib(HINSTANCE hModule);

/// Converts a date in the compiler's "Mmm dd yyyy" form to the host's integer date; the text is
/// only read. Returns 0 for text it cannot parse.
OAPIFUNC int Date2Int(const char* date);

/// The oldest object (vessel or celestial body) with this exact name; null if there is none.
OAPIFUNC OBJHANDLE oapiGetObjectByName(const char* name);

/// Writes the object's position in the global frame, metres, to *pos. A null handle writes nothing.
OAPIFUNC void oapiGetGlobalPos(OBJHANDLE hObj, VECTOR3* pos);

/// Writes the object's velocity in the global frame, m/s, to *vel. A null handle writes nothing.
OAPIFUNC void oapiGetGlobalVel(OBJHANDLE hObj, VECTOR3* vel);

/// Creates a vessel of the named class, set up through that class's module and started in the
/// state that status describes (a VESSELSTATUS2 with version 2, read during the call only).
/// Returns the new vessel's handle, or null when it could not be created.
OAPIFUNC OBJHANDLE oapiCreateVesselEx(const char* name, const char* classname, const void* status);

/// Gives the input focus to the vessel hVessel and returns the vessel that had it (null if none).
/// A handle that is not a vessel leaves the focus where it is and returns null.
OAPIFUNC OBJHANDLE oapiSetFocusObject(OBJHANDLE hVessel);

/// Opens a file under one of the host's folders; fname uses '\' as separator and must stay
/// inside that folder. Returns null when the file cannot be opened; the caller closes a
/// non-null handle with oapiCloseFile.
OAPIFUNC FILEHANDLE oapiOpenFile(const char* fname, FileAccessMode mode, PathRoot root = ROOT);

/// Closes a file from oapiOpenFile; mode must be the one it was opened with. Null does nothing.
OAPIFUNC void oapiCloseFile(FILEHANDLE file, FileAccessMode mode);

/// Reads the value of the item "item = value" from an open file into value, which must hold
/// 256 bytes: at most 255 characters and a terminator. Returns false, and leaves value as it
/// was, when the file has no such item or its value does not fit.
OAPIFUNC bool oapiReadItem_string(FILEHANDLE file, const char* item, char* value);

/// Points line at the next line of the current vessel's scenario block, owned by the host and
/// valid until the next call. Returns false, leaving line unchanged, at the end of the block.
OAPIFUNC bool oapiReadScenario_nextline(FILEHANDLE scn, char*& line);

/// Loads a mesh file from the host's mesh folder ('\' as separator), once per name for the whole
/// run. Returns null if there is no such mesh; the host keeps and frees every mesh itself.
OAPIFUNC MESHHANDLE oapiLoadMeshGlobal(const char* fname);

/// Creates a screen annotation with the given text size and RGB colour (components 0 to 1).
/// exclusive asks for a text of its own only; the host owns the annotation.
OAPIFUNC NOTEHANDLE oapiCreateAnnotation(bool exclusive, double size, const VECTOR3& colour);

/// Places an annotation in the rectangle (x1, y1)-(x2, y2), in fractions of the screen.
OAPIFUNC void oapiAnnotationSetPos(NOTEHANDLE hNote, double x1, double y1, double x2, double y2);
