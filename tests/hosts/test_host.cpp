// A host of another make, for the module's binding: a Microsoft-ABI executable built by clang-cl,
// exporting the host functions under its own declarations (host_interface.h) with
// __declspec(dllexport). Every function hands its call to corvane-sim's world
// (corvane-sim-core.dll, through core_calls.h), so that it flies a scenario exactly as
// corvane-sim does, with the same command line and outputs. Its VESSEL holds 200 bytes of data:
// a pointer to the world's own VESSEL object and sentinels, checked and written again at every
// call: a module that put its own fields there would break them, and one whose fields lay under
// them would find its fields changed.
//
//   other-host.exe [corvane-sim's options]   flies as corvane-sim does
//   other-host.exe --load MODULE.dll         loads MODULE with Windows' loader alone and says
//                                            whether it loaded, and what the module reported
#include "tests/hosts/host_interface.h"

// The core's calls, in this host's own types.
#include "tests/hosts/core_calls.h"
#include "tests/hosts/host_startup.h"

namespace {

bool hostDataIntact = true;
unsigned vesselsMade = 0;

unsigned char Sentinel(unsigned index) { return static_cast<unsigned char>(0xA5U ^ (index * 29U)); }

}  // namespace

// The members reach the host's data through this class, which VESSEL names as a friend.
class VesselAccess {
 public:
  static const void* Core(VESSEL& vessel) {
    vessel.CheckHostData();
    return vessel.core_;
  }
};

namespace {

const void* Core(VESSEL* vessel) { return VesselAccess::Core(*vessel); }

}  // namespace

// ---- the free functions ----

void InitLib(void* hModule) { CorvaneCore_InitLib(static_cast<HINSTANCE>(hModule)); }

long Date2Int(char* date) { return CorvaneCore_Date2Int(date); }

#if defined(HOST_CHANGES_CALLING_CONVENTION)
OBJHANDLE __stdcall oapiGetObjectByName(char* name) {
#else
OBJHANDLE oapiGetObjectByName(char* name) {
#endif
  return CorvaneCore_oapiGetObjectByName(name);
}

void oapiGetGlobalPos(OBJHANDLE hObj, VECTOR3& pos) { CorvaneCore_oapiGetGlobalPos(hObj, &pos); }

#if defined(HOST_HAS_GLOBAL_VEL)
void oapiGetGlobalVel(OBJHANDLE hObj, VECTOR3& vel) { CorvaneCore_oapiGetGlobalVel(hObj, &vel); }
#endif

OBJHANDLE oapiCreateVesselEx(const char* name, const char* classname, const VESSELSTATUS2* status) {
  return CorvaneCore_oapiCreateVesselEx(name, classname, status);
}

OBJHANDLE oapiSetFocusObject(OBJHANDLE hVessel) { return CorvaneCore_oapiSetFocusObject(hVessel); }

#if defined(HOST_CHANGES_TIE)
OBJHANDLE oapiSetFocusObject(VESSEL* vessel) { return oapiSetFocusObject(vessel->GetHandle()); }
#endif

FILEHANDLE oapiOpenFile(const char* fname, FileAccessMode mode, PathRoot root) {
  return CorvaneCore_oapiOpenFile(fname, mode, root);
}

bool oapiCloseFile(FILEHANDLE file, FileAccessMode mode) {
  CorvaneCore_oapiCloseFile(file, mode);
  return true;
}

bool oapiReadItem_string(FILEHANDLE file, char* item, char* value) {
  return CorvaneCore_oapiReadItem_string(file, item, value);
}

bool oapiReadScenario_nextline(FILEHANDLE scn, char** line) {
  return CorvaneCore_oapiReadScenario_nextline(scn, *line);
}

MESHHANDLE oapiLoadMeshGlobal(const char* fname) { return CorvaneCore_oapiLoadMeshGlobal(fname); }

NOTEHANDLE oapiCreateAnnotation(bool exclusive, double size, const VECTOR3* colour) {
  return CorvaneCore_oapiCreateAnnotation(exclusive, size, *colour);
}

bool oapiAnnotationSetPos(NOTEHANDLE hNote, double x1, double y1, double x2, double y2) {
  CorvaneCore_oapiAnnotationSetPos(hNote, x1, y1, x2, y2);
  return true;
}

// ---- VESSEL ----

VESSEL::VESSEL(OBJHANDLE hVessel, long flightModel)
    : core_(CorvaneCoreNewVessel(hVessel, static_cast<int>(flightModel))), sentinels_() {
  for (unsigned i = 0; i < sizeof sentinels_; ++i) {
    sentinels_[i] = Sentinel(i);
  }
  ++vesselsMade;
}

VESSEL::~VESSEL() {
  CheckHostData();
  CorvaneCoreDeleteVessel(core_);
}

#if defined(HOST_CHANGES_UNKNOWN_VIRTUAL)
DWORD VESSEL::HostVersion() const { return 1; }
#endif

void VESSEL::CheckHostData() {
  for (unsigned i = 0; i < sizeof sentinels_; ++i) {
    if (sentinels_[i] != Sentinel(i)) {
      hostDataIntact = false;
    }
    sentinels_[i] = Sentinel(i);
  }
}

#if defined(HOST_CHANGES_CLASS_SCOPE)
OBJHANDLE VESSEL2::GetHandle() const {
  return CorvaneCore_VESSEL_GetHandle(VesselAccess::Core(const_cast<VESSEL2&>(*this)));
}
#else
OBJHANDLE VESSEL::GetHandle() const {
  return CorvaneCore_VESSEL_GetHandle(VesselAccess::Core(const_cast<VESSEL&>(*this)));
}
#endif

void VESSEL::GetStatusEx(VESSELSTATUS2* status) { CorvaneCore_VESSEL_GetStatusEx(Core(this), status); }

void VESSEL::SetRotationMatrix(const MATRIX3& rotation) { CorvaneCore_VESSEL_SetRotationMatrix(Core(this), rotation); }

bool VESSEL::ParseScenarioLineEx(char* line, void* status) {
  CorvaneCore_VESSEL_ParseScenarioLineEx(Core(this), line, status);
  return true;
}

void VESSEL::SaveDefaultState(FILEHANDLE scn) { CorvaneCore_VESSEL_SaveDefaultState(Core(this), scn); }

void VESSEL::DefSetStateEx(const VESSELSTATUS2* status) { CorvaneCore_VESSEL_DefSetStateEx(Core(this), status); }

#if defined(HOST_CHANGES_NARROWER_RESULT)
WORD VESSEL::AddMesh(MESHHANDLE hMesh, VECTOR3* ofs) {
  return static_cast<WORD>(CorvaneCore_VESSEL_AddMesh(Core(this), hMesh, ofs));
}
#else
DWORD VESSEL::AddMesh(MESHHANDLE hMesh, VECTOR3* ofs) { return CorvaneCore_VESSEL_AddMesh(Core(this), hMesh, ofs); }
#endif

void VESSEL::SetMeshVisibilityMode(DWORD idx, WORD mode) {
  CorvaneCore_VESSEL_SetMeshVisibilityMode(Core(this), static_cast<UINT>(idx), mode);
}

#if defined(HOST_CHANGES_STRUCT_BY_VALUE)
void VESSEL::SetPMI(VECTOR3 pmi) { CorvaneCore_VESSEL_SetPMI(Core(this), pmi); }
#else
void VESSEL::SetPMI(VECTOR3& pmi) { CorvaneCore_VESSEL_SetPMI(Core(this), pmi); }
#endif

void VESSEL::SetCrossSections(const VECTOR3* cs) { CorvaneCore_VESSEL_SetCrossSections(Core(this), *cs); }

void VESSEL::SetRotDrag(const VECTOR3& rd) { CorvaneCore_VESSEL_SetRotDrag(Core(this), rd); }

int VESSEL::SetTouchdownPoints(const VECTOR3& pt1, const VECTOR3& pt2, const VECTOR3& pt3) {
  CorvaneCore_VESSEL_SetTouchdownPoints(Core(this), pt1, pt2, pt3);
  return 1;
}

void VESSEL::SetSurfaceFrictionCoeff(double muLongitudinal, double muLateral) {
  CorvaneCore_VESSEL_SetSurfaceFrictionCoeff(Core(this), muLongitudinal, muLateral);
}

bool VESSEL::EnableTransponder(bool enable) {
  CorvaneCore_VESSEL_EnableTransponder(Core(this), enable);
  return true;
}

#if defined(HOST_CHANGES_FLOATING_FOR_INTEGER)
void VESSEL::InitNavRadios(double nnav) { CorvaneCore_VESSEL_InitNavRadios(Core(this), static_cast<DWORD>(nnav)); }
#else
void VESSEL::InitNavRadios(unsigned nnav) { CorvaneCore_VESSEL_InitNavRadios(Core(this), nnav); }
#endif

void VESSEL::SetCameraOffset(const VECTOR3& co) { CorvaneCore_VESSEL_SetCameraOffset(Core(this), co); }

void VESSEL::SetVisibilityLimit(double vislimit, double spotlimit) {
  CorvaneCore_VESSEL_SetVisibilityLimit(Core(this), vislimit, spotlimit);
}

void VESSEL::SetAlbedoRGB(const VECTOR3& albedo) { CorvaneCore_VESSEL_SetAlbedoRGB(Core(this), albedo); }

bool VESSEL::SetGravityGradientDamping(double damp) {
  return CorvaneCore_VESSEL_SetGravityGradientDamping(Core(this), damp);
}

void VESSEL::SetWingAspect(double aspect) { CorvaneCore_VESSEL_SetWingAspect(Core(this), aspect); }

void VESSEL::SetWingEffectiveness(double eff) { CorvaneCore_VESSEL_SetWingEffectiveness(Core(this), eff); }

void VESSEL::SetMaxWheelbrakeForce(double f) { CorvaneCore_VESSEL_SetMaxWheelbrakeForce(Core(this), f); }

void VESSEL::SetBankMomentScale(double scale) { CorvaneCore_VESSEL_SetBankMomentScale(Core(this), scale); }

void VESSEL::SetPitchMomentScale(double scale) { CorvaneCore_VESSEL_SetPitchMomentScale(Core(this), scale); }

void VESSEL::SetSize(double size) { CorvaneCore_VESSEL_SetSize(Core(this), size); }

#if defined(HOST_CHANGES_FLOATING_RESULT)
double VESSEL::SetEmptyMass(double emass) {
  CorvaneCore_VESSEL_SetEmptyMass(Core(this), emass);
  return emass;
}
#else
void VESSEL::SetEmptyMass(double emass) { CorvaneCore_VESSEL_SetEmptyMass(Core(this), emass); }
#endif

#if defined(HOST_CHANGES_PARAMETER_COUNT)
void VESSEL::SetCW(double cwZPositive, double cwZNegative, double cwX) {
  CorvaneCore_VESSEL_SetCW(Core(this), cwZPositive, cwZNegative, cwX, cwX);
}
#else
void VESSEL::SetCW(double cwZPositive, double cwZNegative, double cwX, double cwY) {
  CorvaneCore_VESSEL_SetCW(Core(this), cwZPositive, cwZNegative, cwX, cwY);
}
#endif

// ---- VESSEL2: the constructor and destructor exported, the callback defaults kept ----

VESSEL2::VESSEL2(OBJHANDLE hVessel, long flightModel) : VESSEL(hVessel, flightModel) {}

VESSEL2::~VESSEL2() = default;

void VESSEL2::clbkSetClassCaps(FILEHANDLE) {}
void VESSEL2::clbkSaveState(FILEHANDLE scn) { SaveDefaultState(scn); }
void VESSEL2::clbkLoadStateEx(FILEHANDLE, void*) {}
void VESSEL2::clbkSetStateEx(const void* status) { DefSetStateEx(static_cast<const VESSELSTATUS2*>(status)); }
void VESSEL2::clbkPostCreation() {}
void VESSEL2::clbkFocusChanged(bool, OBJHANDLE, OBJHANDLE) {}
void VESSEL2::clbkPreStep(double, double, double) {}
#if defined(HOST_CHANGES_CALLBACK_CONVENTION)
void __cdecl VESSEL2::clbkPostStep(double, double, double) {}
#else
void VESSEL2::clbkPostStep(double, double, double) {}
#endif
bool VESSEL2::clbkPlaybackEvent(double, double, const char*, const char*) { return false; }
void VESSEL2::clbkVisualCreated(void*, int) {}
void VESSEL2::clbkVisualDestroyed(void*, int) {}
void VESSEL2::clbkDrawHUD(int, const void*, void*) {}
void VESSEL2::clbkRCSMode(int) {}
void VESSEL2::clbkADCtrlMode(DWORD) {}
void VESSEL2::clbkHUDMode(int) {}
void VESSEL2::clbkMFDMode(int, int) {}
void VESSEL2::clbkNavMode(int, bool) {}
void VESSEL2::clbkDockEvent(int, OBJHANDLE) {}
void VESSEL2::clbkAnimate(double) {}
int VESSEL2::clbkConsumeDirectKey(char*) { return 0; }
int VESSEL2::clbkConsumeBufferedKey(DWORD, bool, char*) { return 0; }
bool VESSEL2::clbkLoadGenericCockpit() { return false; }
bool VESSEL2::clbkLoadPanel(int) { return false; }
bool VESSEL2::clbkPanelMouseEvent(int, int, int, int) { return false; }
bool VESSEL2::clbkPanelRedrawEvent(int, int, void*) { return false; }
bool VESSEL2::clbkLoadVC(int) { return false; }
bool VESSEL2::clbkVCMouseEvent(int, int, VECTOR3&) { return false; }
bool VESSEL2::clbkVCRedrawEvent(int, int, void*) { return false; }

// ---- the program ----

int HostMain(const CommandLine& arguments) {
  if (arguments.count == 3 && TextEquals(arguments.words[1], "--load")) {
    return LoadModuleAlone(arguments.words[2]);
  }
  const int status = RunKeepingModuleMessages(&CorvaneCoreRun);
  if (!hostDataIntact) {
    WriteError("test host: the module overwrote the host's own data in a vessel's VESSEL during the run\n");
    return 3;
  }
  if (status == 0 && vesselsMade > 0) {
    WriteOutput("test host: the ");
    WriteNumber(kHostDataBytes);
    WriteOutput(" bytes of host data in each of ");
    WriteNumber(vesselsMade);
    WriteOutput(" vessels intact\n");
  }
  return status;
}
