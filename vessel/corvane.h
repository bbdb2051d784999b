// The Corvane vessel: an emitter that keeps its +z axis on a target named in the configuration
// file "Corvane\target.ini" and, on K, launches a "Pellum" pulse of its own class towards it at
// the speed of light.
#pragma once

#include "geometry/vector_math.h"
#include "simulator_api/vessel_api.h"

class Corvane : public VESSEL2 {
 public:
  /// hVessel and flightModel go unchanged to VESSEL2; the fields stay zero and null until
  /// ConfigureClass sets them.
  Corvane(OBJHANDLE hVessel, int flightModel);

  /// Fixes the physical and visual parameters, then reads the target's name and looks up the
  /// target and the Sun. cfg is not read.
  void ConfigureClass(FILEHANDLE cfg) override;
  /// Writes the host's default state lines, nothing of the vessel's own.
  void SaveState(FILEHANDLE scn) override;
  /// Hands every line of the scenario block, unchanged and in order, to ParseScenarioLineEx.
  void LoadState(FILEHANDLE scn, void* status) override;
  /// Turns the vessel to its target; the times are not used.
  void AfterStep(double simt, double simdt, double mjd) override;
  /// Launches a pulse and returns 1 while kstate shows K (kKeyK) held; returns 0 otherwise.
  int OnBufferedKey(DWORD key, bool down, char* kstate) override;

  /// Points local +z at the target. Without a target, or with the target at the vessel's own
  /// place, the orientation stays as it was.
  void AimAtTarget();

  /// Turns to the target and creates a Sun-referenced "Pellum" vessel at the vessel's place,
  /// moving at `speed` towards the target plus the vessel's own velocity, and gives it the focus.
  /// Launches nothing without a target, without a direction to it, or without a Sun.
  void LaunchPulse();

  double speed = 0.0;           ///< launch speed of a pulse, m/s
  OBJHANDLE hTarget = nullptr;  ///< the object aimed at; null = none, the vessel stays idle
  OBJHANDLE hSun = nullptr;     ///< the object named "Sun", reference body of every pulse; null = none
  MESHHANDLE hMesh = nullptr;   ///< the vessel's mesh, owned by the host
  UINT meshIndex = 0;           ///< hMesh's index within this vessel
  NOTEHANDLE hNote = nullptr;   ///< the vessel's screen annotation, owned by the host

 private:
  /// Reads the configuration's TARGET item and looks it up; null when any step of that fails.
  static OBJHANDLE FindConfiguredTarget();
  /// The aim frame from this vessel to hTarget; not valid without a target.
  geometry::AimFrame ComputeFrameToTarget() const;
};
