// The plain C calls between a test host of another make (a Microsoft-ABI executable, tests/hosts/)
// and corvane-sim's world, built as the DLL corvane-sim-core.dll by MinGW-w64. The test host
// exports the host functions under its own declarations; each one hands its call on through
// these, by handle, so that nothing of either side's C++ ABI or object layout crosses here. The
// world runs as in corvane-sim, with the same command line, log and outputs.
//
// Every vessel pointer here is the world's own VESSEL object made for a module's vessel under
// construction (CorvaneCoreNewVessel); vectors and matrices are 3 and 9 doubles, the latter in
// row order; texts are NUL-terminated and only read unless said otherwise.
#pragma once

#if defined(CORVANE_CORE_DEFINES_CALLS)
#define CORVANE_CORE_CALL extern "C" __declspec(dllexport)
#else
#define CORVANE_CORE_CALL extern "C" __declspec(dllimport)
#endif

/// Runs corvane-sim on the process's command line: its exit status.
CORVANE_CORE_CALL int CorvaneCoreRun(void);

/// The world's own VESSEL object for the vessel handle, made while that vessel's module builds
/// its object (inside ovcInit); freed by CorvaneCoreDeleteVessel.
CORVANE_CORE_CALL void* CorvaneCoreNewVessel(void* handle, int flightModel);
CORVANE_CORE_CALL void CorvaneCoreDeleteVessel(void* vessel);

// The VESSEL members, each on the world's object.
CORVANE_CORE_CALL void* CorvaneCoreGetHandle(const void* vessel);
CORVANE_CORE_CALL void CorvaneCoreGetStatusEx(const void* vessel, void* status);
CORVANE_CORE_CALL void CorvaneCoreSetRotationMatrix(const void* vessel, const double* rotation);
CORVANE_CORE_CALL void CorvaneCoreParseScenarioLineEx(const void* vessel, char* line, void* status);
CORVANE_CORE_CALL void CorvaneCoreSaveDefaultState(const void* vessel, void* scn);
CORVANE_CORE_CALL void CorvaneCoreDefSetStateEx(const void* vessel, const void* status);
CORVANE_CORE_CALL unsigned CorvaneCoreAddMesh(const void* vessel, void* mesh, const double* offset);
CORVANE_CORE_CALL void CorvaneCoreSetMeshVisibilityMode(const void* vessel, unsigned index, unsigned short mode);
/// The setters of the vessel's physical set-up that take one number, by name ("SetSize", ...);
/// false for a name it does not know.
CORVANE_CORE_CALL int CorvaneCoreSetNumber(const void* vessel, const char* setter, double value);
/// The setters that take one vector (a 3-vector), by name ("SetPMI", ...); false likewise.
CORVANE_CORE_CALL int CorvaneCoreSetVector(const void* vessel, const char* setter, const double* value);
CORVANE_CORE_CALL void CorvaneCoreSetTouchdownPoints(const void* vessel, const double* pt1, const double* pt2,
                                                     const double* pt3);
CORVANE_CORE_CALL void CorvaneCoreSetSurfaceFrictionCoeff(const void* vessel, double longitudinal, double lateral);
CORVANE_CORE_CALL void CorvaneCoreSetCW(const void* vessel, double zPositive, double zNegative, double x, double y);
CORVANE_CORE_CALL void CorvaneCoreEnableTransponder(const void* vessel, int enable);
CORVANE_CORE_CALL void CorvaneCoreInitNavRadios(const void* vessel, unsigned long count);
CORVANE_CORE_CALL void CorvaneCoreSetVisibilityLimit(const void* vessel, double vislimit, double spotlimit);
CORVANE_CORE_CALL int CorvaneCoreSetGravityGradientDamping(const void* vessel, double damp);

// The free functions.
CORVANE_CORE_CALL void CorvaneCoreInitLib(void* module);
CORVANE_CORE_CALL int CorvaneCoreDate2Int(const char* date);
CORVANE_CORE_CALL void* CorvaneCoreGetObjectByName(const char* name);
CORVANE_CORE_CALL void CorvaneCoreGetGlobalPos(void* object, double* position);
CORVANE_CORE_CALL void CorvaneCoreGetGlobalVel(void* object, double* velocity);
CORVANE_CORE_CALL void* CorvaneCoreCreateVesselEx(const char* name, const char* className, const void* status);
CORVANE_CORE_CALL void* CorvaneCoreSetFocusObject(void* vessel);
CORVANE_CORE_CALL void* CorvaneCoreOpenFile(const char* name, int mode, int root);
CORVANE_CORE_CALL void CorvaneCoreCloseFile(void* file, int mode);
/// value must hold 256 bytes, as oapiReadItem_string's does.
CORVANE_CORE_CALL int CorvaneCoreReadItemString(void* file, const char* item, char* value);
CORVANE_CORE_CALL int CorvaneCoreReadScenarioNextLine(void* scn, char** line);
CORVANE_CORE_CALL void* CorvaneCoreLoadMeshGlobal(const char* name);
CORVANE_CORE_CALL void* CorvaneCoreCreateAnnotation(int exclusive, double size, const double* colour);
CORVANE_CORE_CALL void CorvaneCoreAnnotationSetPos(void* note, double x1, double y1, double x2, double y2);
