// The simulated world: celestial bodies and vessels flying freely, and the modules that drive the
// vessels. One world is current at a time; the host functions the modules call act on it, through
// services only they can reach (sim/host_functions/host_services.h).
//
// Typical use:
//   World world(WorldSettings{root, diagnostics});
//   world.AddBody("Sun", {0, 0, 0}, {0, 0, 0});
//   world.LoadVessel(block, "demo.scn");          // or CreateVessel(name, class, status)
//   world.Step(1.0, keys.data(), keys.size());    // as often as wanted
//   world.Shutdown();                             // ovcExit for every vessel, modules unloaded
#pragma once

#include <array>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "sim/base/diagnostics.h"
#include "sim/base/result.h"
#include "sim/formats/key_script.h"
#include "sim/formats/scenario.h"
#include "sim/world/annotations.h"
#include "sim/world/fault_injection.h"
#include "sim/world/gravity_flight.h"
#include "sim/world/host_files.h"
#include "sim/world/mesh_library.h"
#include "sim/world/module_registry.h"
#include "sim/world/object_store.h"
#include "sim/world/root_folder.h"
#include "sim/world/sim_object.h"
#include "simulator_api/vessel_api.h"

struct WorldSettings {
  std::filesystem::path root;  ///< the root folder: Modules/, Config/, Meshes/ are under it
  Diagnostics diagnostics;     ///< event log and warnings
  double startTime = 0.0;      ///< simulation time at the start, s
  double startMjd = 51544.5;   ///< modified Julian date at time 0, in TT
  bool gravity = false;        ///< whether the vessels fall under the bodies' gravity (GRAVITY on)
  FaultPlan faults;            ///< host services made to fail on purpose; empty = none
  /// The time a module file's load is given in a process of its own before the flight loads it,
  /// in seconds; none: it is loaded in this process only (an executable that does not serve the
  /// check, such as a test's).
  std::optional<double> loadCheckTimeLimit;
};

/// How many module objects the host has had made and destroyed: at the end of a flight every
/// ovcInit that returned an object is matched by exactly one ovcExit.
struct LifecycleCounts {
  std::uint64_t made = 0;       ///< ovcInit calls that returned an object
  std::uint64_t destroyed = 0;  ///< ovcExit calls
};

class World {
 public:
  /// Becomes the current world; there must be no other.
  explicit World(WorldSettings settings);
  /// Shuts down if that has not been done, and stops being current.
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  /// The world the host functions act on; null when there is none.
  static World* Current();

  // Building. Bodies come first: vessels look their targets and references up at set-up.
  /// Adds a celestial body, moving at a constant velocity, before Shutdown; its name must be new
  /// among bodies (a second one throws UserError).
  /// A radius (m) above 0 is the body's size, for the outputs that draw it; a gm (m^3/s^2) above 0
  /// its gravity, in place of the solar-system table's for its name.
  OBJHANDLE AddBody(const std::string& name, const VECTOR3& position, const VECTOR3& velocity, double radius = 0,
                    double gm = 0);
  /// Adds the solar-system body of that name (sim/sky/solar_system.h), placed from the ephemeris
  /// at the world's date and moved along it every step (through its track of hourly samples,
  /// sim/sky/ephemeris_track.h), before Shutdown, with the table's radius.
  /// Throws UserError, as AddBody does, and for a name the ephemeris does not hold, a host built
  /// without the ephemeris, or a date so far outside the years it covers that it gives no place.
  /// A date outside them is warned about once, the warning starting with where (the body's line).
  OBJHANDLE AddEphemerisBody(const std::string& name, double gm = 0, const std::string& where = "");
  /// Creates a vessel from its scenario block, through the load callback, before Shutdown; a
  /// missing module or a bad state line throws UserError naming the file and line.
  OBJHANDLE LoadVessel(const VesselBlock& block, const std::string& source);
  /// Creates a vessel in the state a version-2 status record gives, through clbkSetStateEx.
  /// Safe during callbacks. A vessel made by a step's key event flies in that step; one made
  /// later in a step, or between steps, from the next. Null on failure.
  OBJHANDLE CreateVessel(std::string_view name, std::string_view className, const VESSELSTATUS2& status);

  // Flying.
  /// Moves the focus to a vessel and returns the one that had it; null and no change otherwise.
  OBJHANDLE SetFocus(OBJHANDLE vessel);
  /// One key event now: updates the keyboard table and hands it to the focus vessel.
  void SendKey(DWORD key, bool down);
  /// One step: the key events given (keyCount of them at keys), then propagation of every body
  /// and vessel by dt, then each vessel's after-step callback. Vessels the key events create take
  /// part in all of it; those created by the after-step callbacks from the next step on. A step
  /// that would take a position or the time beyond the finite numbers throws StateOverflow before
  /// anything moves.
  void Step(double dt, const KeyEvent* keys = nullptr, std::size_t keyCount = 0);
  /// Ends the flight: ovcExit for every vessel, oldest first, then every module is unloaded.
  void Shutdown();

  // Strict checks. A module call in the wrong state (a VESSEL method on an object the host did
  // not create or has destroyed, a call from another thread, a non-finite state or rotation)
  // does nothing and is recorded; the run then stops with the first one as its error.
  /// Records a violation by the module; safe from any thread.
  void ReportViolation(std::string_view call, std::string_view what);
  /// Records that the host itself failed to serve a module's call (it ran out of memory, or
  /// threw where it never should): the call returned its failure value to the module, and the
  /// run ends with the first such failure as its error. Safe from any thread, and from within
  /// the module's frames: it neither throws nor allocates.
  void ReportHostFailure(const char* call, std::exception_ptr failure) noexcept;
  /// Throws UserError naming the host's first failure to serve a call, if there was one; else the
  /// first violation, if there was one.
  void ThrowIfViolated() const;
  /// The first violation's text; empty if there was none.
  std::string FirstViolation() const;
  std::size_t ViolationCount() const;
  LifecycleCounts Lifecycle() const { return lifecycle_; }
  /// Replaces the keyboard table the next key events start from (bit 0x80 = held); the event's
  /// own key is then set or cleared in it as usual.
  void SetKeyboardTable(const std::array<char, 256>& table) { keyboard_ = table; }

  // Reading.
  /// Whether the vessels fall under the bodies' gravity.
  bool Gravity() const { return gravity_; }
  double Time() const { return time_; }
  double Mjd() const { return startMjd_ + time_ / 86400.0; }
  double StartMjd() const { return startMjd_; }
  std::uint64_t StepsDone() const { return stepsDone_; }
  const std::vector<SimObject*>& Bodies() const { return bodies_; }
  const std::vector<SimObject*>& Vessels() const { return vessels_; }
  const SimObject* Focus() const { return focus_; }
  VECTOR3 GlobalPosition(const SimObject& object) const;
  VECTOR3 GlobalVelocity(const SimObject& object) const;
  const ModuleRegistry& Modules() const { return modules_; }
  const HostFiles& Files() const { return files_; }
  /// The object a handle stands for; null for a handle this world never gave or has destroyed.
  SimObject* FindObject(OBJHANDLE handle) const;
  /// The oldest object with this name; null if none.
  SimObject* FindByName(std::string_view name) const;
  /// Appends what the save callback of vessel, one of this world's vessels, writes.
  void SaveVesselState(const SimObject& vessel, std::string& out);
  /// The names the vessel's callbacks looked up, found or not, in the order first asked (at
  /// most kMostNamesPerVessel of them); empty for a body or a vessel that asked for none.
  const std::vector<std::string>& NamesLookedUpBy(const SimObject& vessel) const;
  /// How many of Vessels(), oldest first, flew the last step and had their after-step callback
  /// run in it; 0 before the first step.
  std::size_t VesselsInLastStep() const { return vesselsInLastStep_; }
  /// How many different names are noted per vessel: enough for any target list, bounded for a
  /// module that asks for names without end.
  static constexpr std::size_t kMostNamesPerVessel = 16;

 private:
  // What the host functions the modules call do with the world: only they reach it, through
  // HostServices (sim/host_functions/host_services.h).
  friend class HostServices;
  /// The current world for the host function call, checked as a strict host does: a call from
  /// another thread than the one that made the world is reported as a violation and gets null.
  static World* ForCall(const char* call);
  /// The live vessel a handle stands for; anything else is a violation of caller and gets null.
  SimObject* FindVessel(OBJHANDLE handle, const char* caller);
  /// A module's lookup by name: the oldest object with it, or null. A miss is noted with the
  /// vessel whose callback asked, so that the later creation of an object of that name is
  /// warned about: set-up finds a vessel listed after it never, and says nothing itself.
  SimObject* LookUp(std::string_view name);
  /// Checks that a VESSEL object is being constructed for a vessel inside its ovcInit.
  void CheckNewVesselObject(OBJHANDLE handle);
  /// Counts one call of a host service that can fail on purpose; true if this one is to fail.
  [[nodiscard]] bool InjectFault(FallibleService service);
  void GetStatus(const SimObject& vessel, VESSELSTATUS2& status) const;
  /// Puts the vessel into the state of status; a non-finite state is a violation of call.
  void ApplyStatus(SimObject& vessel, const VESSELSTATUS2& status, const char* call);
  void SetRotation(SimObject& vessel, const MATRIX3& rotation);
  /// Applies a default state line to status; a bad one is an error of the scenario block being
  /// read, if there is one, and a warning otherwise.
  void ParseStateLine(SimObject& vessel, const char* line, VESSELSTATUS2& status);
  void WriteDefaultState(const SimObject& vessel, FILEHANDLE scn);

  SimObject& NewObject(ObjectKind kind, std::string_view name, std::string_view className);
  /// The one warning for lookups of vessel's name that found nothing before it was made.
  void WarnOfEarlierLookups(const SimObject& vessel);

  /// While it lives, a module's callback of vessel runs: host calls made meanwhile are its.
  class RunningCallback {
   public:
    RunningCallback(World& world, const SimObject& vessel, const char* callback)
        : world_(world),
          outerVessel_(std::exchange(world.runningVessel_, &vessel)),
          outerCallback_(std::exchange(world.runningCallback_, callback)),
          call_(vessel.module->reported, callback) {}
    ~RunningCallback() {
      world_.runningVessel_ = outerVessel_;
      world_.runningCallback_ = outerCallback_;
    }
    RunningCallback(const RunningCallback&) = delete;
    RunningCallback& operator=(const RunningCallback&) = delete;

   private:
    World& world_;
    const SimObject* outerVessel_;
    const char* outerCallback_;
    const ModuleCallNote call_;  ///< the crash report's note of the same call
  };

  /// A name a module looked up in vain, and who asked first.
  struct MissedLookup {
    std::string asker;        ///< the first vessel that asked, as "vessel E (id 3)"
    std::string askerName;    ///< its name
    const char* callback;     ///< the callback it asked in
    bool askerFromScenario;   ///< whether it was loaded from the scenario
    std::size_t otherAskers;  ///< how many vessels asked after it
  };
  /// How many names' misses are kept: enough for any scenario, bounded for a module that asks
  /// for names without end.
  static constexpr std::size_t kMostMissedNames = 64;
  /// Whether a status record's state, its reference's global state added (a body's or a vessel's),
  /// is finite in the global frame.
  bool HasFiniteGlobalState(const VESSELSTATUS2& status) const;
  /// Whether a step of dt, with the first flying vessels, leaves every position and the time
  /// finite; fails naming the first object that would not ("vessel E (id 3): its position would
  /// overflow: ..."). Checked before anything moves, so that a step that would not is not made at
  /// all; the one pass over the objects builds no text unless one would not stay finite.
  [[nodiscard]] Status StepStaysFinite(double dt, std::size_t flying) const;
  /// Moves every body by a step of dt: at its constant velocity, or to its place in nextPlaces_.
  void MoveBodies(double dt);
  /// Moves the first flying vessels by a step of dt under the bodies' gravity, before the bodies
  /// move; throws StateOverflow, no vessel moved, for one that cannot be followed.
  void FallVessels(double dt, std::size_t flying);
  /// Where the ephemeris's tracks put their bodies at time, into nextPlaces_: read by the step's
  /// check before anything moves, then by MoveBodies.
  void PlaceBodiesAt(double time);
  /// Whether the ephemeris gives body (an index of bodies_) a finite place in nextPlaces_: always
  /// for a body at constant velocity.
  bool EphemerisPlaces(std::size_t body) const;
  /// For a step that would not stay finite: the first object that would not, named.
  std::string StepOverflow(double dt, std::size_t flying) const;
  /// Makes the module's object for a new vessel and runs its class set-up.
  void SetUpVessel(SimObject& vessel, LoadedModule& module);
  void LogEvent(const std::string& text) const;
  /// Whether there is an event log: without one the texts for it are not even built.
  bool Logging() const { return diagnostics_.log != nullptr; }

  RootFolder root_;
  Diagnostics diagnostics_;
  ModuleRegistry modules_;
  HostFiles files_;
  MeshLibrary meshes_;
  Annotations notes_;

  ObjectStore objects_;  ///< every object ever made, at a fixed address: handles stay valid
  std::map<std::string, SimObject*, std::less<>> oldestByName_;
  std::vector<SimObject*> bodies_;
  /// By body, in bodies_'s order: the ephemeris's track that moves it; null for a body at
  /// constant velocity. Its places are the ephemeris's to within centimetres, at a fraction of
  /// the ephemeris's cost per step (sim/sky/ephemeris_track.h).
  std::vector<std::unique_ptr<EphemerisTrack>> tracks_;
  std::vector<BodyState> nextPlaces_;  ///< by body, for a step underway: its place from its track
  std::vector<SimObject*> vessels_;
  SimObject* focus_ = nullptr;
  const SimObject* runningVessel_ = nullptr;  ///< whose callback runs now; null outside any
  const char* runningCallback_ = nullptr;     ///< which one, while runningVessel_ is set
  std::map<std::string, MissedLookup, std::less<>> missedLookups_;
  std::map<std::size_t, std::vector<std::string>> namesLookedUp_;  ///< by vessel id
  std::size_t vesselsInLastStep_ = 0;

  std::array<char, 256> keyboard_{};  ///< bit 0x80 marks a key held down
  double time_;
  double startMjd_;
  bool gravity_;
  std::unique_ptr<GravityFlight> falling_;  ///< under gravity: the vessels' integration, from the first step
  bool warnedOutsideEphemeris_ = false;
  std::uint64_t stepsDone_ = 0;
  bool inStep_ = false;
  std::uint64_t stepUnderway_ = 0;  ///< while inStep_: the number of the step being flown
  bool shutDown_ = false;

  FaultPlan faults_;
  LifecycleCounts lifecycle_;
  std::thread::id simulationThread_;  ///< the thread that made the world; every host call comes from it
  mutable std::mutex violationsMutex_;
  std::string firstViolation_;
  std::size_t violationCount_ = 0;
  const char* failedCall_ = nullptr;  ///< the first call the host failed to serve
  std::exception_ptr hostFailure_;    ///< and why
};
