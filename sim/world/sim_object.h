// One object of the world as the host keeps it: a celestial body or a vessel. Its address is
// its OBJHANDLE, which the world checks against its object store before using it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/sky/solar_system.h"
#include "sim/world/euler_angles.h"
#include "sim/world/module_vessel.h"
#include "simulator_api/vessel_api.h"

struct LoadedModule;

enum class ObjectKind { Body, Vessel };

/// Where a vessel is in its life, as the host checks the module's calls against it.
enum class VesselLifecycle {
  Creating,   ///< inside ovcInit: the module is constructing its object
  Live,       ///< ovcInit returned an object; the host drives it
  Exiting,    ///< inside ovcExit
  Destroyed,  ///< ovcExit returned: the module's object is gone
  Unmade,     ///< ovcInit returned null: there never was an object
};

/// What a vessel's class set-up told the host about it.
struct VesselSetup {
  double size = 0, emptyMass = 0;
  VECTOR3 pmi{}, crossSections{}, rotDrag{};
  VECTOR3 touchdownPoints[3]{};
  double frictionLongitudinal = 0, frictionLateral = 0;
  double cwZPositive = 0, cwZNegative = 0, cwX = 0, cwY = 0;
  bool transponder = false;
  DWORD navRadios = 0;
  VECTOR3 cameraOffset{}, albedo{};
  double visibilityLimit = 0, spotLimit = -1;
  double gravityGradientDamping = 0, wingAspect = 0, wingEffectiveness = 0;
  double maxWheelbrakeForce = 0, bankMomentScale = 0, pitchMomentScale = 0;
};

struct MeshPlacement {
  MESHHANDLE mesh;  ///< null when the mesh could not be loaded
  VECTOR3 offset;
  WORD visibility;
};

/// What the host keeps of a vessel only for its set-up and its pictures, apart from the
/// per-step fields so that a step's memory traffic does not carry it along.
struct ObjectDetails {
  VesselSetup setup;
  std::vector<MeshPlacement> meshes;
};

// The fields a step reads or writes come first and fill the first cache lines of the record:
// propagation needs the first line only, the after-step dispatch the module's note in the
// second, an aim's host calls the next two. Everything else follows, and the set-up details live elsewhere.
struct alignas(64) SimObject {
  // Bodies: global position and velocity. Vessels: relative to reference (global if none), so
  // that a saved state loads back bit for bit.
  VECTOR3 position{};
  VECTOR3 velocity{};
  const SimObject* reference = nullptr;  ///< vessels only: a celestial body, or null
  ModuleVessel callbacks;                ///< vessels only: the module's object, as the callback table
  ObjectKind kind = ObjectKind::Body;
  VesselLifecycle lifecycle = VesselLifecycle::Creating;  ///< vessels only
  /// True once the module set the rotation as a matrix: the angles are then derived from it.
  bool rotationSetAsMatrix = false;
  /// Vessels only: the module, which every call into it notes for the crash report.
  LoadedModule* module = nullptr;
  MATRIX3 rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};

  /// The orientation as the status record has it. Derived from a matrix only when asked for:
  /// a vessel sets its matrix after every step, and hardly anything reads the angles.
  VECTOR3 EulerAngles() const { return rotationSetAsMatrix ? EulerAnglesFromRotation(rotation) : givenEulerAngles; }

  VECTOR3 givenEulerAngles{};  ///< the angles last given in a status record or state line
  std::size_t id = 0;          ///< index in creation order, bodies and vessels together, from 0
  std::string name;
  std::string className;          ///< "body" for celestial bodies
  bool createdDuringRun = false;  ///< made by oapiCreateVesselEx rather than read from the scenario
  double radius = 0;              ///< bodies only: the radius (m); 0: none known
  /// Bodies only: G M as the scenario gave it, m^3/s^2; 0: none given (GravityOf then
  /// takes the solar-system table's value for the body's name).
  double givenGm = 0;
  /// Bodies only: the solar-system body whose place the ephemeris gives; none for a body given
  /// with numbers, which moves at constant velocity.
  std::optional<SolarSystemBody> ephemeris;
  /// Vessels only: set whenever the vessel's state is set (a scenario, the module), so that its
  /// fall under gravity starts again from there.
  bool stateSet = false;

  // Vessels only.
  VESSEL* instance = nullptr;        ///< what the module's ovcInit returned
  ObjectDetails* details = nullptr;  ///< set-up and meshes; the store gives every object its own
};

/// The G M a body pulls with, m^3/s^2: the scenario's, else the solar-system table's for its
/// name, else 0 (a body of no known mass, which pulls nothing).
inline double GravityOf(const SimObject& body) {
  if (body.givenGm > 0) {
    return body.givenGm;
  }
  const std::optional<SolarSystemBody> known = FindSolarSystemBody(body.name);
  return known ? FactsOf(*known).gm : 0.0;
}
