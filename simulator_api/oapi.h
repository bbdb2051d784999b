// The host's free functions that the module calls. The host executable defines every one of
// them; the module resolves them from it when it is loaded.
//
// Each call's contract opens with two tags:
//   [simulation thread]  the only thread it may be called on: the host's, on which every
//                        callback and every export of the module runs too.
//   [no callbacks]       it returns without calling into any module;
//   [calls back: ...]    it calls the module's code named there before it returns, so the
//                        caller must be ready to be re-entered (its own state consistent).
// Then who owns what crosses and what null means. No call takes ownership of a pointer it is
// given; text arguments are NUL-terminated and only read during the call.
#pragma once

#include "simulator_api/types.h"

/// [simulation thread] [no callbacks] Announces a freshly attached module to the host, from
/// its DllMain; hModule identifies the module to its loader.
OAPIFUNC void InitLib(HINSTANCE hModule);

/// [simulation thread] [no callbacks] Converts a date in the compiler's "Mmm dd yyyy" form to
/// the host's integer date. Returns 0 for text it cannot parse.
OAPIFUNC int Date2Int(const char* date);

/// [simulation thread] [no callbacks] The oldest object (vessel or celestial body) with this
/// exact name; null if there is none. The handle is the host's and stays valid while the
/// object exists.
OAPIFUNC OBJHANDLE oapiGetObjectByName(const char* name);

/// [simulation thread] [no callbacks] Writes the object's position in the global frame,
/// metres, to *pos, which the caller owns. A null or unknown handle writes nothing.
OAPIFUNC void oapiGetGlobalPos(OBJHANDLE hObj, VECTOR3* pos);

/// [simulation thread] [no callbacks] Writes the object's velocity in the global frame, m/s,
/// to *vel, which the caller owns. A null or unknown handle writes nothing.
OAPIFUNC void oapiGetGlobalVel(OBJHANDLE hObj, VECTOR3* vel);

/// [simulation thread] [calls back: the class's module, loaded first if it is not yet (its
/// DllMain, GetModuleVersion, ModuleDate and InitModule); its ovcInit for the new vessel, then
/// the new vessel's ConfigureClass, clbkSetStateEx with the record and clbkPostCreation]
/// Creates a vessel of the named class, set up through that class's module and started in the
/// state that status describes (a VESSELSTATUS2 with version 2, owned by the caller and read
/// during the call only). The focus stays where it is. Returns the new vessel's handle, owned
/// by the host, or null when it could not be created.
OAPIFUNC OBJHANDLE oapiCreateVesselEx(const char* name, const char* classname, const void* status);

/// [simulation thread] [calls back: clbkFocusChanged(false, ...) of the vessel losing the
/// focus, then clbkFocusChanged(true, ...) of hVessel; neither when hVessel has it already]
/// Gives the input focus to the vessel hVessel and returns the vessel that had it (null if
/// none). A handle that is not a vessel leaves the focus where it is and returns null.
OAPIFUNC OBJHANDLE oapiSetFocusObject(OBJHANDLE hVessel);

/// [simulation thread] [no callbacks] Opens a file under one of the host's folders; fname uses
/// '\' as separator and must stay inside that folder. Returns null when the file cannot be
/// opened; the caller owns a non-null handle and closes it with oapiCloseFile.
OAPIFUNC FILEHANDLE oapiOpenFile(const char* fname, FileAccessMode mode, PathRoot root = ROOT);

/// [simulation thread] [no callbacks] Closes a file from oapiOpenFile, which the handle then
/// no longer names; mode must be the one it was opened with. Null does nothing.
OAPIFUNC void oapiCloseFile(FILEHANDLE file, FileAccessMode mode);

/// [simulation thread] [no callbacks] Reads the value of the item "item = value" from an open
/// file into value, a buffer of 256 bytes the caller owns: at most 255 characters and a
/// terminator. Returns false, and leaves value as it was, when the file has no such item or its
/// value does not fit.
OAPIFUNC bool oapiReadItem_string(FILEHANDLE file, const char* item, char* value);

/// [simulation thread] [no callbacks] Points line at the next line of the current vessel's
/// scenario block, text owned by the host and valid until the next call. Returns false,
/// leaving line unchanged, at the end of the block.
OAPIFUNC bool oapiReadScenario_nextline(FILEHANDLE scn, char*& line);

/// [simulation thread] [no callbacks] Loads a mesh file from the host's mesh folder ('\' as
/// separator), once per name for the whole run. Returns null if there is no such mesh; the
/// host owns every mesh and frees it itself.
OAPIFUNC MESHHANDLE oapiLoadMeshGlobal(const char* fname);

/// [simulation thread] [no callbacks] Creates a screen annotation with the given text size and
/// RGB colour (components 0 to 1, read during the call). exclusive asks for a text of its own
/// only. The host owns the annotation; null if none could be made.
OAPIFUNC NOTEHANDLE oapiCreateAnnotation(bool exclusive, double size, const VECTOR3& colour);

/// [simulation thread] [no callbacks] Places an annotation in the rectangle (x1, y1)-(x2, y2),
/// in fractions of the screen. A null or unknown handle does nothing.
OAPIFUNC void oapiAnnotationSetPos(NOTEHANDLE hNote, double x1, double y1, double x2, double y2);
