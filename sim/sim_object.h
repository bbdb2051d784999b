// One object of the world as the host keeps it: a celestial body or a vessel. Its address is
// its OBJHANDLE, which the world checks against its registry before using it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/vessel_api.h"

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

struct SimObject {
  ObjectKind kind = ObjectKind::Body;
  std::size_t id = 0;  ///< index in creation order, bodies and vessels together, from 0
  std::string name;
  std::string className;  ///< "body" for celestial bodies
  // Bodies: global position and velocity. Vessels: relative to reference (global if none), so
  // that a saved state loads back bit for bit.
  VECTOR3 position{};
  VECTOR3 velocity{};
  const SimObject* reference = nullptr;  ///< vessels only: a celestial body, or null
  MATRIX3 rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
  VECTOR3 eulerAngles{};            ///< the same orientation as rotation, as the status record has it
  bool createdDuringRun = false;    ///< made by oapiCreateVesselEx rather than read from the scenario
  std::uint64_t createdInStep = 0;  ///< the step during which it was made; 0 = before the first

  // Vessels only.
  LoadedModule* module = nullptr;
  VesselLifecycle lifecycle = VesselLifecycle::Creating;
  VESSEL* instance = nullptr;    ///< what the module's ovcInit returned
  VESSEL2* callbacks = nullptr;  ///< the same object, as the callback table
  VesselSetup setup;
  std::vector<MeshPlacement> meshes;
};
