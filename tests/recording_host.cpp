/*
 * Answers a module's calls to the simulator in tests, and keeps a text of them. A test sets fields
 * on the one RecordingHost, then runs module code; the host functions and VESSEL members here
 * append their name and arguments to its calls list, and those with a result take it from the
 * fields or return a fixed one. Handles are written by the name they were made under, so expected
 * texts don't depend on addresses. The state is shared by the whole process and lasts until Reset,
 * which also makes the mesh, note and file handles anew.
 */
#include "tests/recording_host.h"

#include <array>
#include <charconv>
#include <cstring>
#include <tuple>

#include "simulator_api/oapi.h"
#include "simulator_api/vessel_api.h"

namespace {

// Handles are addresses inside this block: unique, stable, and never dereferenced.
std::array<char, 4096> handleSpace{};

// A null pointer and the string "null" give the same text, in the records and in the lookups by
// name that go through here.
std::string Text(const char* text) { return text == nullptr ? "null" : text; }

RecordingHost& host() { return RecordingHost::Get(); }

std::string Handle(const void* handle) { return host().NameOf(handle); }

// Every host function of the list is defined below: without one, no test links.
[[gnu::used]] const auto kEveryHostFunction =
    std::make_tuple(OAPI_FUNCTIONS(OAPI_FREE_ADDRESS, OAPI_MEMBER_ADDRESS) nullptr);

}  // namespace

// The shortest digits that read back as the same double, whatever the locale: 0.5 gives "0.5", 1
// gives "1", 1000000 gives "1e+06". The longest such text has 24 characters, so 32 are enough;
// to_chars writes no terminator, hence the string made from the two ends.
std::string Number(double value) {
  std::array<char, 32> buffer{};
  auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

// Joined by the same bare comma that parts the arguments, so three points in one call read as nine
// numbers in a row.
std::string Vector(const VECTOR3& v) { return Number(v.x) + "," + Number(v.y) + "," + Number(v.z); }

// Built at the first call and kept to the end of the process, so what one test leaves behind is
// seen by the next unless Reset comes between.
RecordingHost& RecordingHost::Get() {
  static RecordingHost instance;
  return instance;
}

// Handles made before a Reset must not be used after it: the addresses are given out again from
// the start, so an old handle would pass for a new one.
void RecordingHost::Reset() {
  calls.clear();
  objectsByName.clear();
  globalPositions.clear();
  globalVelocities.clear();
  openFileSucceeds = true;
  targetItem.reset();
  overrunItemWith.reset();
  itemBufferWasZero.clear();
  ownStatus = VESSELSTATUS2{};
  createResult = nullptr;
  createdRecords.clear();
  scenarioLines.clear();
  nextScenarioLine = 0;
  date2IntResult = 20100830;
  moduleExports.clear();
  initLibHandle = nullptr;
  handleNames_.clear();
  // Must come before the MakeHandle calls below, which then take the first three addresses in the
  // block, in this order.
  handlesMade_ = 0;
  mesh = MakeHandle("mesh");
  note = MakeHandle("note");
  file = MakeHandle("file");
  meshIndex = 7;
}

// Each call takes the next byte's address, so two handles of one name still differ. The 4097th
// since a Reset makes at() throw.
OBJHANDLE RecordingHost::MakeHandle(const std::string& name) {
  OBJHANDLE handle = &handleSpace.at(handlesMade_++);
  handleNames_[handle] = name;
  return handle;
}

// A name added twice keeps its first handle in objectsByName; the second object has its own handle
// and place, but a lookup by name does not find it.
OBJHANDLE RecordingHost::AddObject(const std::string& name, VECTOR3 position, VECTOR3 velocity) {
  OBJHANDLE handle = MakeHandle(name);
  objectsByName.emplace(name, handle);
  Place(handle, position, velocity);
  return handle;
}

// Also moves an object already placed, as the earlier values are overwritten.
void RecordingHost::Place(OBJHANDLE handle, VECTOR3 position, VECTOR3 velocity) {
  globalPositions[handle] = position;
  globalVelocities[handle] = velocity;
}

// A pointer that MakeHandle did not give out, such as the address of a status record, reads "?".
std::string RecordingHost::NameOf(const void* handle) const {
  if (handle == nullptr) {
    return "null";
  }
  auto found = handleNames_.find(handle);
  return found == handleNames_.end() ? "?" : found->second;
}

void RecordingHost::Record(std::string call) { calls.push_back(std::move(call)); }

// The prefix should end with the parenthesis where names begin alike: "VESSEL" also finds the
// calls of VESSEL2, "VESSEL(" does not. The calls stay in the order they were made.
std::vector<std::string> RecordingHost::CallsStartingWith(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const std::string& call : calls) {
    if (call.compare(0, prefix.size(), prefix) == 0) {
      found.push_back(call);
    }
  }
  return found;
}

// Loader.

FARPROC GetProcAddress(HINSTANCE hModule, const char* name) {
  host().Record("GetProcAddress(" + Handle(hModule) + "," + Text(name) + ")");
  auto found = host().moduleExports.find(Text(name));
  return found == host().moduleExports.end() ? nullptr : found->second;
}

// Free functions.

void InitLib(HINSTANCE hModule) {
  host().Record("InitLib(" + Handle(hModule) + ")");
  // Kept as the handle itself, since the record holds only its name.
  host().initLibHandle = hModule;
}

int Date2Int(const char* date) {
  host().Record("Date2Int(" + Text(date) + ")");
  return host().date2IntResult;
}

OBJHANDLE oapiGetObjectByName(const char* name) {
  host().Record("oapiGetObjectByName(" + Text(name) + ")");
  auto found = host().objectsByName.find(Text(name));
  return found == host().objectsByName.end() ? nullptr : found->second;
}

void oapiGetGlobalPos(OBJHANDLE hObj, VECTOR3* pos) {
  host().Record("oapiGetGlobalPos(" + Handle(hObj) + ")");
  auto found = host().globalPositions.find(hObj);
  // For a handle with no position *pos stays as the caller had it, and nothing but that tells the
  // caller.
  if (found != host().globalPositions.end()) {
    *pos = found->second;
  }
}

void oapiGetGlobalVel(OBJHANDLE hObj, VECTOR3* vel) {
  host().Record("oapiGetGlobalVel(" + Handle(hObj) + ")");
  auto found = host().globalVelocities.find(hObj);
  if (found != host().globalVelocities.end()) {
    *vel = found->second;
  }
}

OBJHANDLE oapiCreateVesselEx(const char* name, const char* classname, const void* status) {
  host().Record("oapiCreateVesselEx(" + Text(name) + "," + Text(classname) + ")");
  VESSELSTATUS2 record{};
  // Copied, so that a test can look at the record after the caller's own is gone. The status must
  // point at a whole VESSELSTATUS2.
  std::memcpy(&record, status, sizeof record);
  host().createdRecords.push_back(record);
  return host().createResult;
}

OBJHANDLE oapiSetFocusObject(OBJHANDLE hVessel) {
  host().Record("oapiSetFocusObject(" + Handle(hVessel) + ")");
  return nullptr;
}

FILEHANDLE oapiOpenFile(const char* fname, FileAccessMode mode, PathRoot root) {
  host().Record("oapiOpenFile(" + Text(fname) + "," + std::to_string(mode) + "," + std::to_string(root) + ")");
  return host().openFileSucceeds ? host().file : nullptr;
}

void oapiCloseFile(FILEHANDLE file, FileAccessMode mode) {
  host().Record("oapiCloseFile(" + Handle(file) + "," + std::to_string(mode) + ")");
}

bool oapiReadItem_string(FILEHANDLE file, const char* item, char* value) {
  host().Record("oapiReadItem_string(" + Handle(file) + "," + Text(item) + ")");
  constexpr std::size_t kBufferSize = 256;
  // Looked at before anything is written, so it tells whether the caller cleared its buffer. All
  // 256 bytes are read, so the buffer must be at least that long.
  bool allZero = true;
  for (std::size_t i = 0; i < kBufferSize; ++i) {
    allZero = allZero && value[i] == '\0';
  }
  host().itemBufferWasZero.push_back(allZero);
  // Goes before targetItem: the whole buffer is filled with one character, leaving no room for a
  // terminator, yet the item counts as read.
  if (host().overrunItemWith) {
    std::memset(value, *host().overrunItemWith, kBufferSize);
    return true;
  }
  // An item of 255 characters just fits with its terminator; one of 256 is reported as not found,
  // and the buffer is left alone.
  if (!host().targetItem || host().targetItem->size() >= kBufferSize) {
    return false;
  }
  std::memcpy(value, host().targetItem->c_str(), host().targetItem->size() + 1);
  return true;
}

bool oapiReadScenario_nextline(FILEHANDLE scn, char*& line) {
  host().Record("oapiReadScenario_nextline(" + Handle(scn) + ")");
  RecordingHost& h = host();
  if (h.nextScenarioLine >= h.scenarioLines.size()) {
    return false;
  }
  // The caller gets the host's own string, not a copy, and may write into it; the pointer holds
  // only while scenarioLines is unchanged. The position is one for all files, whatever scn is.
  line = &h.scenarioLines[h.nextScenarioLine++][0];
  return true;
}

MESHHANDLE oapiLoadMeshGlobal(const char* fname) {
  host().Record("oapiLoadMeshGlobal(" + Text(fname) + ")");
  return host().mesh;
}

NOTEHANDLE oapiCreateAnnotation(bool exclusive, double size, const VECTOR3& colour) {
  host().Record("oapiCreateAnnotation(" + std::to_string(exclusive) + "," + Number(size) + "," + Vector(colour) + ")");
  return host().note;
}

void oapiAnnotationSetPos(NOTEHANDLE hNote, double x1, double y1, double x2, double y2) {
  host().Record("oapiAnnotationSetPos(" + Handle(hNote) + "," + Number(x1) + "," + Number(y1) + "," + Number(x2) + "," +
                Number(y2) + ")");
}

// VESSEL.

VESSEL::VESSEL(OBJHANDLE hVessel, int fmodel) : hVessel_(hVessel), flightModel_(fmodel) {
  // Runs before the body of VESSEL2's constructor, so a module's vessel leaves "VESSEL(" and then
  // "VESSEL2("; the destructors record in the opposite order.
  host().Record("VESSEL(" + Handle(hVessel_) + "," + std::to_string(flightModel_) + ")");
}

VESSEL::~VESSEL() { host().Record("~VESSEL(" + Handle(hVessel_) + ")"); }

// Leaves no record, so ~VESSEL2 can ask for the handle without adding a call.
OBJHANDLE VESSEL::GetHandle() const { return hVessel_; }

void VESSEL::GetStatusEx(void* status) const {
  host().Record("GetStatusEx(" + Handle(hVessel_) + ")");
  VESSELSTATUS2 record = host().ownStatus;
  // The version is the caller's to choose, so it is saved into the copy before the copy overwrites
  // the caller's record.
  record.version = static_cast<VESSELSTATUS2*>(status)->version;
  std::memcpy(status, &record, sizeof record);
}

void VESSEL::SetRotationMatrix(const MATRIX3& rotation) const {
  host().Record("SetRotationMatrix(" + Number(rotation.m11) + "," + Number(rotation.m12) + "," + Number(rotation.m13) +
                "," + Number(rotation.m21) + "," + Number(rotation.m22) + "," + Number(rotation.m23) + "," +
                Number(rotation.m31) + "," + Number(rotation.m32) + "," + Number(rotation.m33) + ")");
}

void VESSEL::ParseScenarioLineEx(char* line, void* status) const {
  host().Record("ParseScenarioLineEx(" + Text(line) + "," + Handle(status) + ")");
}

void VESSEL::SaveDefaultState(FILEHANDLE scn) const { host().Record("SaveDefaultState(" + Handle(scn) + ")"); }

void VESSEL::DefSetStateEx(const void* status) const { host().Record("DefSetStateEx(" + Handle(status) + ")"); }

UINT VESSEL::AddMesh(MESHHANDLE hMesh, const VECTOR3* ofs) const {
  host().Record("AddMesh(" + Handle(hMesh) + "," + (ofs == nullptr ? std::string("null") : Vector(*ofs)) + ")");
  // The same index for each mesh, 7 after a Reset, however many were added.
  return host().meshIndex;
}

void VESSEL::SetMeshVisibilityMode(UINT idx, WORD mode) const {
  host().Record("SetMeshVisibilityMode(" + std::to_string(idx) + "," + std::to_string(mode) + ")");
}

// Number takes a double, which holds a 32-bit DWORD exactly, so one macro serves both types.
#define CORVANE_RECORD_SETTER(Name, Type) \
  void VESSEL::Name(Type value) const { host().Record(#Name "(" + Number(value) + ")"); }
#define CORVANE_RECORD_VECTOR_SETTER(Name) \
  void VESSEL::Name(const VECTOR3& value) const { host().Record(#Name "(" + Vector(value) + ")"); }

CORVANE_RECORD_SETTER(SetSize, double)
CORVANE_RECORD_SETTER(SetEmptyMass, double)
CORVANE_RECORD_VECTOR_SETTER(SetPMI)
CORVANE_RECORD_VECTOR_SETTER(SetCrossSections)
CORVANE_RECORD_VECTOR_SETTER(SetRotDrag)
CORVANE_RECORD_VECTOR_SETTER(SetCameraOffset)
CORVANE_RECORD_VECTOR_SETTER(SetAlbedoRGB)
CORVANE_RECORD_SETTER(SetWingAspect, double)
CORVANE_RECORD_SETTER(SetWingEffectiveness, double)
CORVANE_RECORD_SETTER(SetMaxWheelbrakeForce, double)
CORVANE_RECORD_SETTER(SetBankMomentScale, double)
CORVANE_RECORD_SETTER(SetPitchMomentScale, double)
CORVANE_RECORD_SETTER(InitNavRadios, DWORD)

void VESSEL::SetTouchdownPoints(const VECTOR3& pt1, const VECTOR3& pt2, const VECTOR3& pt3) const {
  host().Record("SetTouchdownPoints(" + Vector(pt1) + "," + Vector(pt2) + "," + Vector(pt3) + ")");
}

void VESSEL::SetSurfaceFrictionCoeff(double muLongitudinal, double muLateral) const {
  host().Record("SetSurfaceFrictionCoeff(" + Number(muLongitudinal) + "," + Number(muLateral) + ")");
}

void VESSEL::SetCW(double cwZPositive, double cwZNegative, double cwX, double cwY) const {
  host().Record("SetCW(" + Number(cwZPositive) + "," + Number(cwZNegative) + "," + Number(cwX) + "," + Number(cwY) +
                ")");
}

void VESSEL::EnableTransponder(bool enable) const {
  host().Record("EnableTransponder(" + std::to_string(enable) + ")");
}

void VESSEL::SetVisibilityLimit(double vislimit, double spotlimit) const {
  host().Record("SetVisibilityLimit(" + Number(vislimit) + "," + Number(spotlimit) + ")");
}

bool VESSEL::SetGravityGradientDamping(double damp) const {
  host().Record("SetGravityGradientDamping(" + Number(damp) + ")");
  return false;
}

// VESSEL2: the defaults a module's vessel falls back on.

VESSEL2::VESSEL2(OBJHANDLE hVessel, int fmodel) : VESSEL(hVessel, fmodel) {
  host().Record("VESSEL2(" + Handle(hVessel) + "," + std::to_string(fmodel) + ")");
  // A bare pointer that the destructor does not clear: use it only while the vessel lives.
  host().lastVesselObject = this;
  unsigned char* hostData = hostDataGuard - kHostDataRoom;
  // The zeros start kHostDataRoom bytes before the guard, so a hostDataBytes up to kHostDataRoom
  // stops short of it and a larger one writes into it. This runs before a derived class's members
  // are initialised, so their initialisers come after the zeros.
  for (std::size_t i = 0; i < host().hostDataBytes; ++i) {
    hostData[i] = 0;  // the host's data, zero as a host's often starts
  }
}
VESSEL2::~VESSEL2() { host().Record("~VESSEL2(" + Handle(GetHandle()) + ")"); }
// Every neutral default is recorded by name: a module's override that does not override (a
// parameter of another type, say) shows up as "default NAME".
#define CORVANE_RECORDED_DEFAULT(slot, result, name, parameters) \
  result VESSEL2::name parameters {                              \
    host().Record("default " #name);                             \
    return result();                                             \
  }
// Callbacks that the list hands to this macro get no body from it and must be written by hand, as
// clbkSetStateEx is below; that one shows up as "DefSetStateEx(", not as a "default" line.
#define CORVANE_NO_DEFAULT_HERE(slot, result, name, parameters)
// Defines the remaining callbacks, each returning its result type's zero value; for void, "return
// void()" is valid too.
VESSEL2_CALLBACKS(CORVANE_RECORDED_DEFAULT, CORVANE_NO_DEFAULT_HERE)
#undef CORVANE_NO_DEFAULT_HERE
#undef CORVANE_RECORDED_DEFAULT
void VESSEL2::clbkSetStateEx(const void* status) { DefSetStateEx(status); }
