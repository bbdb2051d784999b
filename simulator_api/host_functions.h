// The host functions as one list: the free functions the module calls (simulator_api/oapi.h
// declares them from it) and the members of VESSEL that the host defines (simulator_api/
// vessel_api.h declares them from it inside the class), each with its contract beside it. Every
// other place that treats the host functions alike follows from the list too: the recording
// host's and corvane-sim's check that they define each one, the plain calls through which a test
// host of another make reaches corvane-sim's world (tests/hosts/core_calls.h), and the check of
// each OAPI_OPTIONAL mark (simulator_api/optional_functions.h). VESSEL's constructor and
// destructor, and VESSEL2's, are the classes' own and not listed; nor are VESSEL2's callbacks,
// which VESSEL2_CALLBACKS lists.
//
// Each entry is
//   FREE(result, name, (parameters), (arguments), availability)     a free function
//   MEMBER(result, name, (parameters), (arguments), availability)   a const member of VESSEL
// with the parameters as declared (named, a trailing default written OAPI_DEFAULT(value)), the
// arguments that pass them on by name, and the availability: required, or optional for a
// function outside the interface's list of functions, which a host written from that list lacks
// (a module that calls one marks it OAPI_OPTIONAL and asks HostProvides first).
//
// Each contract opens with two tags:
//   [simulation thread]  the only thread it may be called on: the host's, on which every
//                        callback and every export of the module runs too. corvane-sim reports
//                        a call from any other thread as a violation and does nothing for it.
//   [any thread]         it only reads the object it is called on.
//   [no callbacks]       it returns without calling into any module;
//   [calls back: ...]    it calls the module's code named there before it returns, so the
//                        caller must be ready to be re-entered (its own state consistent).
// Then who owns what crosses and what null means. No call takes ownership of a pointer it is
// given; text arguments are NUL-terminated and only read during the call. A member called on a
// VESSEL whose handle is not a live vessel of the host does nothing and returns 0 or false;
// corvane-sim reports it as a violation.
//
// The list names the types of simulator_api/ (types.h, values.h) but includes nothing: whoever
// expands it declares them, as a test host of another make does with its own.
#pragma once

/// A default argument in an entry's parameters: nothing, so that an expansion defines or passes
/// the parameters as they are. The interface's declarations (oapi.h, vessel_api.h) define it as
/// "= value" around their expansion of the list, and back.
#define OAPI_DEFAULT(value)

// clang-format off
#define OAPI_FUNCTIONS(FREE, MEMBER)                                                                                 \
  /* [simulation thread] [no callbacks] Announces a freshly attached module to the host, from its DllMain;           \
     hModule identifies the module to its loader. */                                                                 \
  FREE(void, InitLib, (HINSTANCE hModule), (hModule), required)                                                      \
  /* [simulation thread] [no callbacks] Converts a date in the compiler's "Mmm dd yyyy" form to the host's integer   \
     date. Returns 0 for null or text it cannot parse. */                                                            \
  FREE(int, Date2Int, (const char* date), (date), required)                                                          \
  /* [simulation thread] [no callbacks] The oldest object (vessel or celestial body) with this exact name; null if   \
     there is none, or name is null. The handle is the host's and stays valid while the object exists. */            \
  FREE(OBJHANDLE, oapiGetObjectByName, (const char* name), (name), required)                                         \
  /* [simulation thread] [no callbacks] Writes the object's position in the global frame, metres, to *pos, which the \
     caller owns. A null or unknown handle, or a null pos, writes nothing. */                                        \
  FREE(void, oapiGetGlobalPos, (OBJHANDLE hObj, VECTOR3* pos), (hObj, pos), required)                                \
  /* [simulation thread] [no callbacks] Writes the object's velocity in the global frame, m/s, to *vel, which the    \
     caller owns. A null or unknown handle, or a null vel, writes nothing. Outside the interface's list. */          \
  FREE(void, oapiGetGlobalVel, (OBJHANDLE hObj, VECTOR3* vel), (hObj, vel), optional)                                \
  /* [simulation thread] [calls back: the class's module, loaded first if it is not yet (its DllMain,                \
     GetModuleVersion, ModuleDate and InitModule); its ovcInit for the new vessel, then the new vessel's             \
     ConfigureClass, clbkSetStateEx with the record and clbkPostCreation] Creates a vessel of the named class, set   \
     up through that class's module and started in the state that status describes (a VESSELSTATUS2 with version 2,  \
     owned by the caller and read during the call only). The focus stays where it is. Returns the new vessel's       \
     handle, owned by the host, or null when it could not be created (a null argument among them). */                \
  FREE(OBJHANDLE, oapiCreateVesselEx, (const char* name, const char* classname, const void* status),                 \
       (name, classname, status), required)                                                                          \
  /* [simulation thread] [calls back: clbkFocusChanged(false, ...) of the vessel losing the focus, then              \
     clbkFocusChanged(true, ...) of hVessel; neither when hVessel has it already] Gives the input focus to the       \
     vessel hVessel and returns the vessel that had it (null if none). A handle that is not a vessel, null           \
     included, leaves the focus where it is and returns null. */                                                     \
  FREE(OBJHANDLE, oapiSetFocusObject, (OBJHANDLE hVessel), (hVessel), required)                                      \
  /* [simulation thread] [no callbacks] Opens a file under one of the host's folders; fname uses '\' as separator    \
     and must stay inside that folder. Returns null when the file cannot be opened; the caller owns a non-null       \
     handle and closes it with oapiCloseFile. */                                                                     \
  FREE(FILEHANDLE, oapiOpenFile, (const char* fname, FileAccessMode mode, PathRoot root OAPI_DEFAULT(ROOT)),         \
       (fname, mode, root), required)                                                                                \
  /* [simulation thread] [no callbacks] Closes a file from oapiOpenFile, which the handle then no longer names; mode \
     must be the one it was opened with. Null does nothing. Outside the interface's list. */                         \
  FREE(void, oapiCloseFile, (FILEHANDLE file, FileAccessMode mode), (file, mode), optional)                          \
  /* [simulation thread] [no callbacks] Reads the value of the item "item = value" from an open file into value, a   \
     buffer of 256 bytes the caller owns: at most 255 characters and a terminator. Returns false, and leaves value   \
     as it was, when the file has no such item or its value does not fit. */                                         \
  FREE(bool, oapiReadItem_string, (FILEHANDLE file, const char* item, char* value), (file, item, value), required)   \
  /* [simulation thread] [no callbacks] Points line at the next line of the current vessel's scenario block, text    \
     owned by the host and valid until the next call. Returns false, leaving line unchanged, at the end of the       \
     block. */                                                                                                       \
  FREE(bool, oapiReadScenario_nextline, (FILEHANDLE scn, char*& line), (scn, line), required)                        \
  /* [simulation thread] [no callbacks] Loads a mesh file from the host's mesh folder ('\' as separator), once per   \
     name for the whole run. Returns null if there is no such mesh; the host owns every mesh and frees it itself. */ \
  FREE(MESHHANDLE, oapiLoadMeshGlobal, (const char* fname), (fname), required)                                       \
  /* [simulation thread] [no callbacks] Creates a screen annotation with the given text size and RGB colour          \
     (components 0 to 1, read during the call). exclusive asks for a text of its own only. The host owns the         \
     annotation; null if none could be made. */                                                                      \
  FREE(NOTEHANDLE, oapiCreateAnnotation, (bool exclusive, double size, const VECTOR3& colour),                       \
       (exclusive, size, colour), required)                                                                          \
  /* [simulation thread] [no callbacks] Places an annotation in the rectangle (x1, y1)-(x2, y2), in fractions of the \
     screen. A null or unknown handle does nothing. */                                                               \
  FREE(void, oapiAnnotationSetPos, (NOTEHANDLE hNote, double x1, double y1, double x2, double y2),                   \
       (hNote, x1, y1, x2, y2), required)                                                                            \
                                                                                                                     \
  /* [any thread] [no callbacks] The host's handle of this vessel, as passed to the constructor; the host owns it.   \
     Checks nothing: it is the object's own field. */                                                                \
  MEMBER(OBJHANDLE, GetHandle, (), (), required)                                                                     \
  /* [simulation thread] [no callbacks] Fills the VESSELSTATUS2 at status, owned by the caller, whose version field  \
     the caller sets to 2 first, with the vessel's current state relative to its reference body. Null writes         \
     nothing. */                                                                                                     \
  MEMBER(void, GetStatusEx, (void* status), (status), required)                                                      \
  /* [simulation thread] [no callbacks] Sets the orientation: rotation (read during the call) carries the vessel's   \
     local axes into global directions. A matrix that is not a finite rotation leaves the orientation as it was      \
     (corvane-sim reports a violation). */                                                                           \
  MEMBER(void, SetRotationMatrix, (const MATRIX3& rotation), (rotation), required)                                   \
  /* [simulation thread] [no callbacks] Applies one scenario line that the host's default state format understands   \
     to the VESSELSTATUS2 at status, owned by the caller; lines it does not understand are ignored. line, from       \
     oapiReadScenario_nextline, is only read. A null line or status, or a status whose version is not 2, changes     \
     nothing. */                                                                                                     \
  MEMBER(void, ParseScenarioLineEx, (char* line, void* status), (line, status), required)                            \
  /* [simulation thread] [no callbacks] Writes the host's default state lines for this vessel to the open scenario   \
     file scn, the one SaveState was given (the host's). Any other handle, null included, writes nothing. */         \
  MEMBER(void, SaveDefaultState, (FILEHANDLE scn), (scn), required)                                                  \
  /* [simulation thread] [no callbacks] Puts the vessel into the state the VESSELSTATUS2 at status describes (owned  \
     by the caller, read during the call). Null, or a record of an unknown version or with a state that is not       \
     finite, changes nothing. Outside the interface's list. */                                                       \
  MEMBER(void, DefSetStateEx, (const void* status), (status), optional)                                              \
  /* [simulation thread] [no callbacks] Adds a loaded mesh (the host keeps owning it) to the vessel, displaced by    \
     *ofs in vessel coordinates (metres, read during the call), or not at all when ofs is null. Returns the mesh's   \
     index within this vessel. */                                                                                    \
  MEMBER(UINT, AddMesh, (MESHHANDLE hMesh, const VECTOR3* ofs OAPI_DEFAULT(nullptr)), (hMesh, ofs), required)        \
  /* [simulation thread] [no callbacks] Chooses the views in which mesh idx is shown; 1 = external views. An index   \
     this vessel has no mesh at does nothing. */                                                                     \
  MEMBER(void, SetMeshVisibilityMode, (UINT idx, WORD mode), (idx, mode), required)                                  \
  /* The physical set-up, each [simulation thread] [no callbacks]: the value is kept as given, vectors read during   \
     the call. Distances in metres, masses in kg, vectors in vessel coordinates. */                                  \
  /* mean radius */                                                                                                  \
  MEMBER(void, SetSize, (double size), (size), required)                                                             \
  /* mass without propellant */                                                                                      \
  MEMBER(void, SetEmptyMass, (double emass), (emass), required)                                                      \
  /* principal moments of inertia / mass, m^2 */                                                                     \
  MEMBER(void, SetPMI, (const VECTOR3& pmi), (pmi), required)                                                        \
  /* areas facing x, y, z, m^2 */                                                                                    \
  MEMBER(void, SetCrossSections, (const VECTOR3& cs), (cs), required)                                                \
  /* rotational drag coefficients */                                                                                 \
  MEMBER(void, SetRotDrag, (const VECTOR3& rd), (rd), required)                                                      \
  MEMBER(void, SetTouchdownPoints, (const VECTOR3& pt1, const VECTOR3& pt2, const VECTOR3& pt3), (pt1, pt2, pt3),    \
         required)                                                                                                   \
  /* friction along and across */                                                                                    \
  MEMBER(void, SetSurfaceFrictionCoeff, (double muLongitudinal, double muLateral), (muLongitudinal, muLateral),      \
         required)                                                                                                   \
  /* drag */                                                                                                         \
  MEMBER(void, SetCW, (double cwZPositive, double cwZNegative, double cwX, double cwY),                              \
         (cwZPositive, cwZNegative, cwX, cwY), required)                                                             \
  MEMBER(void, EnableTransponder, (bool enable), (enable), required)                                                 \
  /* number of navigation receivers */                                                                               \
  MEMBER(void, InitNavRadios, (DWORD nnav), (nnav), required)                                                        \
  /* cockpit camera position */                                                                                      \
  MEMBER(void, SetCameraOffset, (const VECTOR3& co), (co), required)                                                 \
  /* apparent sizes */                                                                                               \
  MEMBER(void, SetVisibilityLimit, (double vislimit, double spotlimit OAPI_DEFAULT(-1.0)), (vislimit, spotlimit),    \
         required)                                                                                                   \
  /* colour seen from afar, 0 to 1 */                                                                                \
  MEMBER(void, SetAlbedoRGB, (const VECTOR3& albedo), (albedo), required)                                            \
  /* Sets the gravity-gradient damping; returns false if the flight model ignores it. */                             \
  MEMBER(bool, SetGravityGradientDamping, (double damp), (damp), required)                                           \
  MEMBER(void, SetWingAspect, (double aspect), (aspect), required)                                                   \
  MEMBER(void, SetWingEffectiveness, (double eff), (eff), required)                                                  \
  /* newtons */                                                                                                      \
  MEMBER(void, SetMaxWheelbrakeForce, (double f), (f), required)                                                     \
  MEMBER(void, SetBankMomentScale, (double scale), (scale), required)                                                \
  MEMBER(void, SetPitchMomentScale, (double scale), (scale), required)
// clang-format on

/// Whether an entry's availability is optional, as a constant expression.
#define OAPI_IS_OPTIONAL(availability) OAPI_IS_OPTIONAL_##availability
// NOLINTNEXTLINE(readability-identifier-naming): ends in the list's own word
#define OAPI_IS_OPTIONAL_required false
// NOLINTNEXTLINE(readability-identifier-naming): ends in the list's own word
#define OAPI_IS_OPTIONAL_optional true

/// For a host's own definitions: the address of each listed function, for a table the link keeps
/// (OAPI_FUNCTIONS(OAPI_FREE_ADDRESS, OAPI_MEMBER_ADDRESS) in its initialiser), so that a host
/// that lacks a definition of one does not link.
// NOLINTNEXTLINE(bugprone-macro-parentheses): a name, and an address of a member takes none
#define OAPI_FREE_ADDRESS(result, name, parameters, arguments, availability) &name,
// NOLINTNEXTLINE(bugprone-macro-parentheses): a name, and an address of a member takes none
#define OAPI_MEMBER_ADDRESS(result, name, parameters, arguments, availability) &VESSEL::name,
