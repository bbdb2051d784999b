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
#include "tests/hosts/core_calls.h"
#include "tests/hosts/host_interface.h"
#include "tests/hosts/host_startup.h"

namespace {

bool hostDataIntact = true;
unsigned vesselsMade = 0;

unsigned char Sentinel(unsigned index) { return static_cast<unsigned char>(0xA5U ^ (index * 29U)); }

double* Doubles(VECTOR3& vector) { return &vector.x; }
const double* Doubles(const VECTOR3& vector) { return &vector.x; }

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

void InitLib(void* hModule) { CorvaneCoreInitLib(hModule); }

long Date2Int(char* date) { return CorvaneCoreDate2Int(date); }

#if defined(HOST_CHANGES_CALLING_CONVENTION)
OBJHANDLE __stdcall oapiGetObjectByName(char* name) {
#else
OBJHANDLE oapiGetObjectByName(char* name) {
#endif
  return static_cast<OBJHANDLE>(CorvaneCoreGetObjectByName(name));
}

void oapiGetGlobalPos(OBJHANDLE hObj, VECTOR3& pos) { CorvaneCoreGetGlobalPos(hObj, Doubles(pos)); }

#if defined(HOST_HAS_GLOBAL_VEL)
void oapiGetGlobalVel(OBJHANDLE hObj, VECTOR3& vel) { CorvaneCoreGetGlobalVel(hObj, Doubles(vel)); }
#endif

OBJHANDLE oapiCreateVesselEx(const char* name, const char* classname, const VESSELSTATUS2* status) {
  return static_cast<OBJHANDLE>(CorvaneCoreCreateVesselEx(name, classname, status));
}

OBJHANDLE oapiSetFocusObject(OBJHANDLE hVessel) { return static_cast<OBJHANDLE>(CorvaneCoreSetFocusObject(hVessel)); }

#if defined(HOST_CHANGES_TIE)
OBJHANDLE oapiSetFocusObject(VESSEL* vessel) { return oapiSetFocusObject(vessel->GetHandle()); }
#endif

FILEHANDLE oapiOpenFile(const char* fname, FileAccessMode mode, PathRoot root) {
  return static_cast<FILEHANDLE>(CorvaneCoreOpenFile(fname, mode, static_cast<int>(root)));
}

bool oapiCloseFile(FILEHANDLE file, FileAccessMode mode) {
  CorvaneCoreCloseFile(file, mode);
  return true;
}

bool oapiReadItem_string(FILEHANDLE file, char* item, char* value) {
  return CorvaneCoreReadItemString(file, item, value) != 0;
}

bool oapiReadScenario_nextline(FILEHANDLE scn, char** line) { return CorvaneCoreReadScenarioNextLine(scn, line) != 0; }

MESHHANDLE oapiLoadMeshGlobal(const char* fname) { return static_cast<MESHHANDLE>(CorvaneCoreLoadMeshGlobal(fname)); }

NOTEHANDLE oapiCreateAnnotation(bool exclusive, double size, const VECTOR3* colour) {
  return static_cast<NOTEHANDLE>(CorvaneCoreCreateAnnotation(exclusive ? 1 : 0, size, Doubles(*colour)));
}

bool oapiAnnotationSetPos(NOTEHANDLE hNote, double x1, double y1, double x2, double y2) {
  CorvaneCoreAnnotationSetPos(hNote, x1, y1, x2, y2);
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
  return static_cast<OBJHANDLE>(CorvaneCoreGetHandle(VesselAccess::Core(const_cast<VESSEL2&>(*this))));
}
#else
OBJHANDLE VESSEL::GetHandle() const {
  return static_cast<OBJHANDLE>(CorvaneCoreGetHandle(VesselAccess::Core(const_cast<VESSEL&>(*this))));
}
#endif

void VESSEL::GetStatusEx(VESSELSTATUS2* status) { CorvaneCoreGetStatusEx(Core(this), status); }

void VESSEL::SetRotationMatrix(const MATRIX3& rotation) { CorvaneCoreSetRotationMatrix(Core(this), &rotation.m11); }

bool VESSEL::ParseScenarioLineEx(char* line, void* status) {
  CorvaneCoreParseScenarioLineEx(Core(this), line, status);
  return true;
}

void VESSEL::SaveDefaultState(FILEHANDLE scn) { CorvaneCoreSaveDefaultState(Core(this), scn); }

void VESSEL::DefSetStateEx(const VESSELSTATUS2* status) { CorvaneCoreDefSetStateEx(Core(this), status); }

#if defined(HOST_CHANGES_NARROWER_RESULT)
WORD VESSEL::AddMesh(MESHHANDLE hMesh, VECTOR3* ofs) {
  return static_cast<WORD>(CorvaneCoreAddMesh(Core(this), hMesh, ofs != nullptr ? Doubles(*ofs) : nullptr));
}
#else
DWORD VESSEL::AddMesh(MESHHANDLE hMesh, VECTOR3* ofs) {
  return CorvaneCoreAddMesh(Core(this), hMesh, ofs != nullptr ? Doubles(*ofs) : nullptr);
}
#endif

void VESSEL::SetMeshVisibilityMode(DWORD idx, WORD mode) {
  CorvaneCoreSetMeshVisibilityMode(Core(this), static_cast<unsigned>(idx), mode);
}

#if defined(HOST_CHANGES_STRUCT_BY_VALUE)
void VESSEL::SetPMI(VECTOR3 pmi) { CorvaneCoreSetVector(Core(this), "SetPMI", Doubles(pmi)); }
#else
void VESSEL::SetPMI(VECTOR3& pmi) { CorvaneCoreSetVector(Core(this), "SetPMI", Doubles(pmi)); }
#endif

void VESSEL::SetCrossSections(const VECTOR3* cs) { CorvaneCoreSetVector(Core(this), "SetCrossSections", Doubles(*cs)); }

void VESSEL::SetRotDrag(const VECTOR3& rd) { CorvaneCoreSetVector(Core(this), "SetRotDrag", Doubles(rd)); }

int VESSEL::SetTouchdownPoints(const VECTOR3& pt1, const VECTOR3& pt2, const VECTOR3& pt3) {
  CorvaneCoreSetTouchdownPoints(Core(this), Doubles(pt1), Doubles(pt2), Doubles(pt3));
  return 1;
}

void VESSEL::SetSurfaceFrictionCoeff(double muLongitudinal, double muLateral) {
  CorvaneCoreSetSurfaceFrictionCoeff(Core(this), muLongitudinal, muLateral);
}

bool VESSEL::EnableTransponder(bool enable) {
  CorvaneCoreEnableTransponder(Core(this), enable ? 1 : 0);
  return true;
}

#if defined(HOST_CHANGES_FLOATING_FOR_INTEGER)
void VESSEL::InitNavRadios(double nnav) { CorvaneCoreInitNavRadios(Core(this), static_cast<unsigned long>(nnav)); }
#else
void VESSEL::InitNavRadios(unsigned nnav) { CorvaneCoreInitNavRadios(Core(this), nnav); }
#endif

void VESSEL::SetCameraOffset(const VECTOR3& co) { CorvaneCoreSetVector(Core(this), "SetCameraOffset", Doubles(co)); }

void VESSEL::SetVisibilityLimit(double vislimit, double spotlimit) {
  CorvaneCoreSetVisibilityLimit(Core(this), vislimit, spotlimit);
}

void VESSEL::SetAlbedoRGB(const VECTOR3& albedo) { CorvaneCoreSetVector(Core(this), "SetAlbedoRGB", Doubles(albedo)); }

bool VESSEL::SetGravityGradientDamping(double damp) {
  return CorvaneCoreSetGravityGradientDamping(Core(this), damp) != 0;
}

void VESSEL::SetWingAspect(double aspect) { CorvaneCoreSetNumber(Core(this), "SetWingAspect", aspect); }

void VESSEL::SetWingEffectiveness(double eff) { CorvaneCoreSetNumber(Core(this), "SetWingEffectiveness", eff); }

void VESSEL::SetMaxWheelbrakeForce(double f) { CorvaneCoreSetNumber(Core(this), "SetMaxWheelbrakeForce", f); }

void VESSEL::SetBankMomentScale(double scale) { CorvaneCoreSetNumber(Core(this), "SetBankMomentScale", scale); }

void VESSEL::SetPitchMomentScale(double scale) { CorvaneCoreSetNumber(Core(this), "SetPitchMomentScale", scale); }

void VESSEL::SetSize(double size) { CorvaneCoreSetNumber(Core(this), "SetSize", size); }

#if defined(HOST_CHANGES_FLOATING_RESULT)
double VESSEL::SetEmptyMass(double emass) {
  CorvaneCoreSetNumber(Core(this), "SetEmptyMass", emass);
  return emass;
}
#else
void VESSEL::SetEmptyMass(double emass) { CorvaneCoreSetNumber(Core(this), "SetEmptyMass", emass); }
#endif

#if defined(HOST_CHANGES_PARAMETER_COUNT)
void VESSEL::SetCW(double cwZPositive, double cwZNegative, double cwX) {
  CorvaneCoreSetCW(Core(this), cwZPositive, cwZNegative, cwX, cwX);
}
#else
void VESSEL::SetCW(double cwZPositive, double cwZNegative, double cwX, double cwY) {
  CorvaneCoreSetCW(Core(this), cwZPositive, cwZNegative, cwX, cwY);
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
