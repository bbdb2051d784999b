// A test host's own declarations of the simulator's module interface, written from its
// description as another interface author would write them: not our simulator_api/, and on
// purpose different from it in every way that leaves a call unchanged on 32-bit Windows. Its
// members are not const, some are protected; handles point to structs and classes of its own;
// integers are spelt long, int, unsigned or DWORD where ours say otherwise; pointers stand where
// ours have references and back; some functions return a bool or an int where ours return
// nothing. Its VESSEL holds 200 bytes of data, where ours holds 8. It declares no
// oapiGetGlobalVel unless HOST_HAS_GLOBAL_VEL is defined, and it exports none of VESSEL2's
// callback defaults.
//
// Each HOST_CHANGES_* macro (at most one is defined) makes one declaration differ in a way that
// does change the call; a module must refuse to load into a host built so. Two do what no
// name the module binds shows: HOST_CHANGES_CALLBACK_CONVENTION (a callback the module serves,
// exported __cdecl) and HOST_CHANGES_UNKNOWN_VIRTUAL (one virtual member more in VESSEL), which
// the module finds among the host's exports; HOST_CHANGES_VESSEL_TOO_LARGE gives VESSEL 512
// bytes of data, more than the module leaves room for, which the module finds only when the
// host's constructor has run: it refuses each vessel.
#pragma once

#define HOST_EXPORT __declspec(dllexport)

typedef unsigned long DWORD;
typedef unsigned short WORD;
typedef unsigned UINT;  // only for the core's calls (core_calls.h), which name the list's types

struct VECTOR3 {
  double x, y, z;
};

struct MATRIX3 {
  double m11, m12, m13, m21, m22, m23, m31, m32, m33;
};

// Handles: each kind of its own, as pointers to incomplete types.
typedef struct VesselObject* OBJHANDLE;
typedef class MeshData* MESHHANDLE;
typedef struct ScreenNote* NOTEHANDLE;
typedef struct OpenFile* FILEHANDLE;
typedef struct ModuleInstance* HINSTANCE;
struct VESSELSTATUS2;  // the 176-byte status record; this host only passes it on

enum FileAccessMode { FILE_IN, FILE_OUT, FILE_APP };
enum PathRoot { ROOT, CONFIG, SCENARIOS, TEXTURES, TEXTURES2, MESHES, MODULES };

HOST_EXPORT void InitLib(void* hModule);
HOST_EXPORT long Date2Int(char* date);
#if defined(HOST_CHANGES_CALLING_CONVENTION)
HOST_EXPORT OBJHANDLE __stdcall oapiGetObjectByName(char* name);
#else
HOST_EXPORT OBJHANDLE oapiGetObjectByName(char* name);
#endif
HOST_EXPORT void oapiGetGlobalPos(OBJHANDLE hObj, VECTOR3& pos);
#if defined(HOST_HAS_GLOBAL_VEL)
HOST_EXPORT void oapiGetGlobalVel(OBJHANDLE hObj, VECTOR3& vel);
#endif
HOST_EXPORT OBJHANDLE oapiCreateVesselEx(const char* name, const char* classname, const VESSELSTATUS2* status);
HOST_EXPORT OBJHANDLE oapiSetFocusObject(OBJHANDLE hVessel);
#if defined(HOST_CHANGES_TIE)
// A second overload as close to the module's declaration as the first: neither can be chosen.
class VESSEL;
HOST_EXPORT OBJHANDLE oapiSetFocusObject(VESSEL* vessel);
#endif
// An enum's width cannot be read from a name, so the module binds an enum to the same enum only:
// these two spell the interface's enums as it does.
HOST_EXPORT FILEHANDLE oapiOpenFile(const char* fname, FileAccessMode mode, PathRoot root);
HOST_EXPORT bool oapiCloseFile(FILEHANDLE file, FileAccessMode mode);
HOST_EXPORT bool oapiReadItem_string(FILEHANDLE file, char* item, char* value);
HOST_EXPORT bool oapiReadScenario_nextline(FILEHANDLE scn, char** line);
HOST_EXPORT MESHHANDLE oapiLoadMeshGlobal(const char* fname);
HOST_EXPORT NOTEHANDLE oapiCreateAnnotation(bool exclusive, double size, const VECTOR3* colour);
HOST_EXPORT bool oapiAnnotationSetPos(NOTEHANDLE hNote, double x1, double y1, double x2, double y2);

/// The number of bytes of this host's own data in each VESSEL, all of it sentinels but the
/// first word: more than the module's room for it with HOST_CHANGES_VESSEL_TOO_LARGE.
#if defined(HOST_CHANGES_VESSEL_TOO_LARGE)
constexpr unsigned kHostDataBytes = 512;
#else
constexpr unsigned kHostDataBytes = 200;
#endif

class VESSEL {
 public:
  VESSEL(OBJHANDLE hVessel, long flightModel);
  virtual ~VESSEL();
#if defined(HOST_CHANGES_UNKNOWN_VIRTUAL)
  // One virtual member more than the interface's VESSEL has: every callback's slot moves on.
  HOST_EXPORT virtual DWORD HostVersion() const;
#endif

#if !defined(HOST_CHANGES_CLASS_SCOPE)
  HOST_EXPORT OBJHANDLE GetHandle() const;
#endif
#if defined(HOST_CHANGES_VIRTUAL_MEMBER)
  HOST_EXPORT virtual void GetStatusEx(VESSELSTATUS2* status);
#else
  HOST_EXPORT void GetStatusEx(VESSELSTATUS2* status);
#endif
  HOST_EXPORT void SetRotationMatrix(const MATRIX3& rotation);
  HOST_EXPORT bool ParseScenarioLineEx(char* line, void* status);
  HOST_EXPORT void SaveDefaultState(FILEHANDLE scn);
  HOST_EXPORT void DefSetStateEx(const VESSELSTATUS2* status);
#if defined(HOST_CHANGES_NARROWER_RESULT)
  HOST_EXPORT WORD AddMesh(MESHHANDLE hMesh, VECTOR3* ofs);
#else
  HOST_EXPORT DWORD AddMesh(MESHHANDLE hMesh, VECTOR3* ofs);
#endif
  HOST_EXPORT void SetMeshVisibilityMode(DWORD idx, WORD mode);
#if defined(HOST_CHANGES_STRUCT_BY_VALUE)
  HOST_EXPORT void SetPMI(VECTOR3 pmi);
#else
  HOST_EXPORT void SetPMI(VECTOR3& pmi);
#endif
  HOST_EXPORT void SetCrossSections(const VECTOR3* cs);
  HOST_EXPORT void SetRotDrag(const VECTOR3& rd);
  HOST_EXPORT int SetTouchdownPoints(const VECTOR3& pt1, const VECTOR3& pt2, const VECTOR3& pt3);
  HOST_EXPORT void SetSurfaceFrictionCoeff(double muLongitudinal, double muLateral);
  HOST_EXPORT bool EnableTransponder(bool enable);
#if defined(HOST_CHANGES_FLOATING_FOR_INTEGER)
  HOST_EXPORT void InitNavRadios(double nnav);
#else
  HOST_EXPORT void InitNavRadios(unsigned nnav);
#endif
  HOST_EXPORT void SetCameraOffset(const VECTOR3& co);
  HOST_EXPORT void SetVisibilityLimit(double vislimit, double spotlimit);
  HOST_EXPORT void SetAlbedoRGB(const VECTOR3& albedo);
  HOST_EXPORT bool SetGravityGradientDamping(double damp);
  HOST_EXPORT void SetWingAspect(double aspect);
  HOST_EXPORT void SetWingEffectiveness(double eff);
  HOST_EXPORT void SetMaxWheelbrakeForce(double f);
  HOST_EXPORT void SetBankMomentScale(double scale);
  HOST_EXPORT void SetPitchMomentScale(double scale);

 protected:
  HOST_EXPORT void SetSize(double size);
#if defined(HOST_CHANGES_FLOATING_RESULT)
  HOST_EXPORT double SetEmptyMass(double emass);
#else
  HOST_EXPORT void SetEmptyMass(double emass);
#endif
#if defined(HOST_CHANGES_PARAMETER_COUNT)
  HOST_EXPORT void SetCW(double cwZPositive, double cwZNegative, double cwX);
#else
  HOST_EXPORT void SetCW(double cwZPositive, double cwZNegative, double cwX, double cwY);
#endif

  /// The stand-in host's own record of this vessel, which every member hands the call to.
  void* core_;
  /// The rest of the host's data: sentinels, checked and written again at every call.
  unsigned char sentinels_[kHostDataBytes - sizeof(void*)];

 private:
  /// Checks that the sentinels are as written, records it if not, and writes them again: a
  /// module whose own fields overlapped them would find its fields changed.
  void CheckHostData();
  friend class VesselAccess;
};

class VESSEL2 : public VESSEL {
 public:
  HOST_EXPORT VESSEL2(OBJHANDLE hVessel, long flightModel = 1);
  HOST_EXPORT ~VESSEL2() override;

#if defined(HOST_CHANGES_CLASS_SCOPE)
  HOST_EXPORT OBJHANDLE GetHandle() const;
#endif

  // The 28 callbacks in slot order, none of them exported: a module brings its own defaults.
  virtual void clbkSetClassCaps(FILEHANDLE cfg);
  virtual void clbkSaveState(FILEHANDLE scn);
  virtual void clbkLoadStateEx(FILEHANDLE scn, void* status);
  virtual void clbkSetStateEx(const void* status);
  virtual void clbkPostCreation();
  virtual void clbkFocusChanged(bool getfocus, OBJHANDLE hNewVessel, OBJHANDLE hOldVessel);
  virtual void clbkPreStep(double simt, double simdt, double mjd);
#if defined(HOST_CHANGES_CALLBACK_CONVENTION)
  // A callback the module serves, declared __cdecl: the host calls the module's in that way.
  HOST_EXPORT virtual void __cdecl clbkPostStep(double simt, double simdt, double mjd);
#else
  virtual void clbkPostStep(double simt, double simdt, double mjd);
#endif
  virtual bool clbkPlaybackEvent(double simt, double eventTime, const char* eventType, const char* event);
  virtual void clbkVisualCreated(void* vis, int refcount);
  virtual void clbkVisualDestroyed(void* vis, int refcount);
  virtual void clbkDrawHUD(int mode, const void* hps, void* hDC);
  virtual void clbkRCSMode(int mode);
  virtual void clbkADCtrlMode(DWORD mode);
  virtual void clbkHUDMode(int mode);
  virtual void clbkMFDMode(int mfd, int mode);
  virtual void clbkNavMode(int mode, bool active);
  virtual void clbkDockEvent(int dock, OBJHANDLE mate);
  virtual void clbkAnimate(double simt);
  virtual int clbkConsumeDirectKey(char* kstate);
  virtual int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate);
  virtual bool clbkLoadGenericCockpit();
  virtual bool clbkLoadPanel(int id);
  virtual bool clbkPanelMouseEvent(int id, int event, int mx, int my);
  virtual bool clbkPanelRedrawEvent(int id, int event, void* surf);
  virtual bool clbkLoadVC(int id);
  virtual bool clbkVCMouseEvent(int id, int event, VECTOR3& p);
  virtual bool clbkVCRedrawEvent(int id, int event, void* surf);
};
