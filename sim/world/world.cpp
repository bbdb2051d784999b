/*
 * Runs the simulated flight: it keeps bodies and vessels, has modules construct their vessel
 * objects, moves everything step by step and calls the modules back. A step places the ephemeris
 * bodies, checks that every result stays finite, moves the objects and only then dispatches the
 * after-step callbacks. What goes wrong inside a module's call to the host is noted under a mutex
 * and thrown by ThrowIfViolated once the module has returned. Objects are not removed while the
 * world lives, so the raw pointers between them hold; Shutdown destroys the modules' vessel
 * objects before it unloads the modules.
 */
#include "sim/world/world.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "geometry/vector_math.h"
#include "sim/base/number_format.h"
#include "sim/base/text_fields.h"
#include "sim/base/user_error.h"
#include "sim/formats/key_codes.h"
#include "sim/formats/state_lines.h"
#include "sim/platform/prefetch.h"
#include "sim/sky/ephemeris.h"
#include "sim/sky/orbital_elements.h"
#include "sim/sky/solar_system.h"
#include "sim/world/euler_angles.h"

using geometry::IsFinite;
using geometry::IsValidRotation;
using geometry::operator+;
using geometry::operator*;

namespace {

// Atomic because a misbehaving module may call the host from a thread of its own, which the
// strict check must be able to tell without a data race.
std::atomic<World*> currentWorld{nullptr};

// How far a rotation from a module may be from orthonormal: far above the rounding of any real
// computation, far below any real fault.
constexpr double kRotationTolerance = 1e-9;

// How many vessels ahead a step asks for the memory it will need.
constexpr std::size_t kPrefetchDistance = 8;

// The record's leading cache lines that an aim's host calls read and write: sim_object.h puts
// those fields first, the rotation last of them.
constexpr std::size_t kCacheLine = 64;
constexpr std::size_t kStepRecordLines = 3;
// offsetof needs a standard-layout record; the step's fields must end within those lines, and a
// change of their order that makes them span fewer or more lines must change the number here.
static_assert(std::is_standard_layout_v<SimObject>, "the object record must stay standard-layout for offsetof");
static_assert(offsetof(SimObject, position) == 0 && offsetof(SimObject, velocity) < offsetof(SimObject, reference) &&
                  offsetof(SimObject, reference) < offsetof(SimObject, callbacks) &&
                  offsetof(SimObject, callbacks) < offsetof(SimObject, kind) &&
                  offsetof(SimObject, kind) < offsetof(SimObject, lifecycle) &&
                  offsetof(SimObject, lifecycle) < offsetof(SimObject, rotationSetAsMatrix) &&
                  offsetof(SimObject, rotationSetAsMatrix) < offsetof(SimObject, module) &&
                  offsetof(SimObject, module) < offsetof(SimObject, rotation) &&
                  offsetof(SimObject, rotation) < offsetof(SimObject, givenEulerAngles),
              "the fields a step uses come first, in this order, the rotation last of them");
// Rounds the end of the rotation up to whole lines. With 8-byte pointers, vectors of three doubles
// and a matrix of nine, the rotation runs from byte 88 to byte 160, and (160 + 63) / 64 gives 3.
static_assert((offsetof(SimObject, rotation) + sizeof(MATRIX3) + kCacheLine - 1) / kCacheLine == kStepRecordLines,
              "the fields a step uses span exactly kStepRecordLines cache lines");

// The record is aligned to 64 bytes, so start lies on a line boundary and each addition reaches
// exactly the next line.
void PrefetchRecord(const SimObject* object) {
  const char* const start = reinterpret_cast<const char*>(object);
  for (std::size_t line = 0; line < kStepRecordLines; ++line) {
    Prefetch(start + line * kCacheLine);
  }
}

// A module's vessel object as an after-step uses it: the table pointer and VESSEL's handle in
// its first line, and the module's own fields, which a class derived from VESSEL2 has after
// VESSEL2's room and guard for the host's data, 1 KB on (simulator_api/vessel_api.h). Lines
// apart, so each is asked for: the lines that hold the first kModuleFieldBytes of those fields.
constexpr std::size_t kModuleFieldBytes = kCacheLine;

// The three addresses are the object's start and the first and last byte of the module fields
// wanted. If those fields straddle a line boundary, the last address brings in the second line; if
// not, it names the same line again. A vessel whose ovcInit returned null has no object to ask
// for.
void PrefetchModuleObject(const void* object) {
  if (object == nullptr) {
    return;
  }
  const char* const start = static_cast<const char*>(object);
  Prefetch(start);
  Prefetch(start + sizeof(VESSEL2));
  Prefetch(start + sizeof(VESSEL2) + kModuleFieldBytes - 1);
}

// The form of %p is the platform's own, so this text is for messages and not for comparing or
// reading back.
std::string HandleText(const void* handle) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", handle);
  return text;
}

std::string VesselText(const SimObject& vessel) {
  return "vessel " + vessel.name + " (id " + std::to_string(vessel.id) + ")";
}

// Clears the whole record before marking its version, so that a field the host does not fill reads
// as zero: a null reference, which means the global frame, and a place at its origin.
VESSELSTATUS2 EmptyStatus() {
  VESSELSTATUS2 status;
  std::memset(&status, 0, sizeof status);
  status.version = 2;
  return status;
}

// Whether a status record is of the one layout the host knows, version 2.
Status KnownVersion(const VESSELSTATUS2& status) {
  if (status.version == 2) {
    return Ok();
  }
  return Fail("status record version " + std::to_string(status.version) + " (only version 2 is known)");
}

// Whether a record's own position, velocity and orientation are finite numbers.
bool HasFiniteState(const VESSELSTATUS2& status) {
  return IsFinite(status.rpos) && IsFinite(status.rvel) && IsFinite(status.arot);
}
// The violation of a record that is not.
constexpr const char* kNonFiniteRecord = "the status record holds a non-finite position, velocity or orientation";

// The double nearest pi / 180: an ELEMENTS line's angles are in degrees.
constexpr double kRadiansPerDegree = 0.017453292519943295769236907684886;

// The gravitational parameter (m^3/s^2) that orbital elements about body are taken with: the one
// it pulls with.
Result<double> GravitationalParameterOf(const SimObject& body) {
  const double gm = GravityOf(body);
  // Written as a negation so that a NaN fails too. Zero is what GravityOf answers for a body of no
  // known mass.
  if (!(gm > 0)) {
    return Fail("no gravitational parameter is known for the body " + Quoted(body.name) +
                " (the Sun, the planets and the Moon have theirs by name; give another body's with GM on its line)");
  }
  return gm;
}

// The state of an ELEMENTS line's orbit about body.
Result<RelativeState> PlaceByElements(const SimObject& body, const ElementsLine& line) {
  const Result<double> gm = GravitationalParameterOf(body);
  if (!gm) {
    return gm.problem();
  }
  // Only the four angles are converted, 90 degrees becoming about 1.5708; the semi-major axis and
  // the eccentricity go in as the line gave them.
  const OrbitalElements elements{line.semiMajorAxis,
                                 line.eccentricity,
                                 line.inclinationDegrees * kRadiansPerDegree,
                                 line.ascendingNodeDegrees * kRadiansPerDegree,
                                 line.argumentOfPeriapsisDegrees * kRadiansPerDegree,
                                 line.meanAnomalyDegrees * kRadiansPerDegree};
  const Result<OrbitalState> state = StateFromElements(elements, *gm);
  if (!state) {
    return state.problem();
  }
  return RelativeState{state->position, state->velocity};
}

}  // namespace

// The registry keeps references to root_ and diagnostics_, so both must be constructed before
// modules_ and outlive it. The thread that constructs the world becomes the simulation's thread,
// the only one from which ForCall hands the world out.
World::World(WorldSettings settings)
    : root_(std::move(settings.root)),
      diagnostics_(settings.diagnostics),
      modules_(root_, diagnostics_, settings.loadCheckTimeLimit),
      files_(root_, diagnostics_),
      meshes_(root_, diagnostics_),
      time_(settings.startTime),
      startMjd_(settings.startMjd),
      gravity_(settings.gravity),
      faults_(settings.faults),
      simulationThread_(std::this_thread::get_id()) {
  World* none = nullptr;
  // Test and claim are one atomic operation, so of two worlds constructed at once only one can
  // win. The loser throws from its constructor, its destructor body does not run, and the winner's
  // pointer stays in place.
  if (!currentWorld.compare_exchange_strong(none, this)) {
    throw std::logic_error("only one World may exist at a time");
  }
}

World::~World() {
  // Comes before the pointer is cleared: ovcExit and a module's detach code may still call the
  // host, and those calls find the world through Current.
  Shutdown();
  currentWorld.store(nullptr);
}

World* World::Current() { return currentWorld.load(std::memory_order_acquire); }

// Null means either that there is no world or that the call came from a foreign thread, which is
// noted as a violation; callers must handle both. The thread id is set before the constructor
// publishes the pointer, so a foreign thread that gets the world reads a finished value.
World* World::ForCall(const char* call) {
  World* world = Current();
  if (world != nullptr && std::this_thread::get_id() != world->simulationThread_) {
    world->ReportViolation(call, "called from a thread other than the simulation's");
    return nullptr;
  }
  return world;
}

// Counts every violation but keeps the text of the first only, since later ones are often its
// consequences. It does not throw, because the module's own frames may be on the stack; the run
// ends at the next ThrowIfViolated.
void World::ReportViolation(std::string_view call, std::string_view what) {
  const std::lock_guard<std::mutex> lock(violationsMutex_);
  if (violationCount_++ == 0) {
    firstViolation_ = std::string(call) + ": " + std::string(what);
  }
}

// Returns a copy made under the lock, so that a foreign thread's report cannot change the text
// while the caller reads it.
std::string World::FirstViolation() const {
  const std::lock_guard<std::mutex> lock(violationsMutex_);
  return firstViolation_;
}

std::size_t World::ViolationCount() const {
  const std::lock_guard<std::mutex> lock(violationsMutex_);
  return violationCount_;
}

// Keeps the first failure only. The exception pointer keeps the exception alive until
// ThrowIfViolated rethrows it. Of call only the pointer is stored, so it must be text that lasts,
// such as a literal.
void World::ReportHostFailure(const char* call, std::exception_ptr failure) noexcept {
  const std::lock_guard<std::mutex> lock(violationsMutex_);
  if (failedCall_ == nullptr) {
    failedCall_ = call;
    hostFailure_ = std::move(failure);
  }
}

namespace {

// The host's failure to serve call as the run's error line: out of memory, or the host's own fault.
[[noreturn]] void ThrowHostFailure(const char* call, const std::exception_ptr& failure) {
  // Rethrowing is the way to sort a stored exception by its type. The first handler that matches
  // is taken, so the particular types must stand before std::exception, from which bad_alloc
  // derives.
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    throw UserError(std::string(call) + ": the host ran out of memory serving the module's call");
  } catch (const UserError& error) {
    throw UserError(std::string(call) + ": " + error.what());
  } catch (const std::exception& error) {
    throw UserError(std::string(call) + ": internal error of the host serving the module's call: " + error.what());
  } catch (...) {
    throw UserError(std::string(call) + ": internal error of the host serving the module's call");
  }
}

}  // namespace

// A failure of the host itself goes before any violation. Nothing is cleared, so once something
// has been noted every later call throws again.
void World::ThrowIfViolated() const {
  const std::lock_guard<std::mutex> lock(violationsMutex_);
  if (failedCall_ != nullptr) {
    ThrowHostFailure(failedCall_, hostFailure_);
  }
  if (violationCount_ == 0) {
    return;
  }
  std::string message = "strict host: the module called " + firstViolation_;
  // The first violation is already in the message, so only the rest are counted: of three, the
  // text names one and adds two more.
  if (violationCount_ > 1) {
    message += " (and " + CountOf(violationCount_ - 1, "more violation", "more violations") + ")";
  }
  throw UserError(message);
}

// The only handle that passes is the one SetUpVessel gave to ovcInit, and only while that call
// runs. Any other is noted and not thrown, since the caller is a constructor in the module's code.
void World::CheckNewVesselObject(OBJHANDLE handle) {
  const SimObject* object = FindObject(handle);
  if (object == nullptr || object->kind != ObjectKind::Vessel || object->lifecycle != VesselLifecycle::Creating) {
    ReportViolation("VESSEL constructor",
                    (object != nullptr ? (object->kind == ObjectKind::Vessel ? VesselText(*object) : object->name)
                                       : "handle " + HandleText(handle)) +
                        " is not a vessel inside its ovcInit");
  }
}

bool World::InjectFault(FallibleService service) {
  if (!faults_.ShouldFail(service)) {
    return false;
  }
  // The count stands at one just after the first failure, so the event is logged once, however
  // many calls fail after it.
  if (faults_.Failures(service) == 1) {
    LogEvent("fault injection: " + std::string(FallibleServiceFunction(service)) + " fails from here on");
  }
  return true;
}

void World::LogEvent(const std::string& text) const {
  // Events within a step are labelled with it: they happen before its time is reached.
  std::string line = inStep_ ? "[step " + std::to_string(stepUnderway_) + ", t=" : std::string("[t=");
  AppendNumber(line, time_);
  line += "] ";
  line += text;
  diagnostics_.Log(line);
}

SimObject& World::NewObject(ObjectKind kind, std::string_view name, std::string_view className) {
  SimObject& object = objects_.Add();
  object.kind = kind;
  // Add has already counted the object, so the first one gets id 0 and ids follow creation order.
  object.id = objects_.Size() - 1;
  object.name = std::string(name);
  object.className = std::string(className);
  // The first object of a name keeps it: lookups find the oldest. try_emplace builds no node
  // for a name already there, which is the common case: every pulse is a "Pellum".
  oldestByName_.try_emplace(object.name, &object);
  return object;
}

// Duplicate names are refused because scenario lines and lookups refer to a body by its name
// alone.
OBJHANDLE World::AddBody(const std::string& name, const VECTOR3& position, const VECTOR3& velocity, double radius,
                         double gm) {
  assert(!shutDown_ && "bodies are added to a world whose flight has not ended");
  for (const SimObject* body : bodies_) {
    if (body->name == name) {
      throw UserError("a second celestial body named " + Quoted(name));
    }
  }
  SimObject& body = NewObject(ObjectKind::Body, name, "body");
  body.position = position;
  body.velocity = velocity;
  body.radius = radius;
  body.givenGm = gm;
  bodies_.push_back(&body);
  // tracks_ and nextPlaces_ run parallel to bodies_ and must grow together with it. A null track
  // marks a body that moves at constant velocity.
  tracks_.emplace_back();
  nextPlaces_.emplace_back();
  return &body;
}

// Adds a body whose place comes from the ephemeris. Every check that can fail stands before
// AddBody, apart from the duplicate name that AddBody tests itself, so an error leaves no
// half-made body in the lists.
OBJHANDLE World::AddEphemerisBody(const std::string& name, double gm, const std::string& where) {
  const std::optional<SolarSystemBody> known = FindSolarSystemBody(name);
  if (!known) {
    throw UserError("BODY " + name +
                    ": the ephemeris holds no body of that name (it holds the Sun, Mercury, Venus, Earth, the Moon, "
                    "Mars, Jupiter, Saturn, Uranus and Neptune); give another body its position and velocity");
  }
  if (const Status available = EphemerisAvailable(); !available) {
    throw UserError("BODY " + name + ": " + available.error());
  }
  // Placed from the track, as every step moves it: a flight continued from a saved scenario
  // puts it where the whole flight did.
  auto track = std::make_unique<EphemerisTrack>(*known, startMjd_);
  const BodyState state = track->StateAt(time_);
  if (!IsFinite(state.position) || !IsFinite(state.velocity)) {
    throw UserError("BODY " + name + ": the ephemeris gives no place for MJD " + ExactNumber(Mjd()) +
                    ", far outside the years it covers");
  }
  // The flag is shared with MoveBodies, so a world warns of leaving the covered years once,
  // whether at loading or in flight.
  if (!(Mjd() >= kEphemerisFirstMjd && Mjd() <= kEphemerisLastMjd) && !warnedOutsideEphemeris_) {
    // Placed all the same, as a flight that runs past the years is: a scenario saved after one
    // loads back.
    warnedOutsideEphemeris_ = true;
    diagnostics_.Warn(where + "BODY " + name + ": the date, MJD " + ExactNumber(Mjd()) +
                      ", is outside the years the ephemeris covers (MJD " + ExactNumber(kEphemerisFirstMjd) + " to " +
                      ExactNumber(kEphemerisLastMjd) + "): its places are less accurate the further out");
  }
  // AddBody returns an opaque handle, which FindObject turns back into the record. It has also
  // just appended an empty track, so back() is this body's own entry.
  SimObject& body = *FindObject(AddBody(name, state.position, state.velocity, FactsOf(*known).radius, gm));
  body.ephemeris = known;
  tracks_.back() = std::move(track);
  return &body;
}

// Makes the module's object for a record already in the store and runs its class set-up. Both the
// scenario's vessels and those made in flight come through here; the callers tell a failure by
// callbacks still being null.
void World::SetUpVessel(SimObject& vessel, LoadedModule& module) {
  vessel.module = &module;
  // Must be set before ovcInit is called: the VESSEL constructor runs inside it, and
  // CheckNewVesselObject accepts no other state.
  vessel.lifecycle = VesselLifecycle::Creating;
  {
    const RunningCallback running(*this, vessel, "ovcInit");
    vessel.instance = CallModuleEntry(module.reported, "ovcInit", [&] { return module.createVessel(&vessel, 1); });
  }
  // The record stays in the store and in vessels_, so its id is not used again. With no callbacks
  // set, the loops that call modules pass over it.
  if (vessel.instance == nullptr) {
    vessel.lifecycle = VesselLifecycle::Unmade;
    return;
  }
  vessel.lifecycle = VesselLifecycle::Live;
  ++lifecycle_.made;
  // Every vessel of a module derives from the host's callback table: that is the module contract.
  vessel.callbacks = ModuleVessel(vessel.instance, module.library.Abi());
  // ConfigureClass is called whether or not the class has a file. The host opens and closes the
  // handle around the call, so a module can use it only within the callback.
  FILEHANDLE classConfig = files_.OpenOptionalConfig(vessel.className + ".cfg");
  {
    const RunningCallback running(*this, vessel, "ConfigureClass");
    vessel.callbacks.ConfigureClass(classConfig);
  }
  files_.Close(classConfig);
}

// Builds one vessel from its scenario block: module, object, state, then the post-creation
// callback. Unlike CreateVessel it has no module waiting for an answer, so a failure throws and
// ends the loading, with the source and line wherever they are known here.
OBJHANDLE World::LoadVessel(const VesselBlock& block, const std::string& source) {
  assert(!shutDown_ && "vessels are loaded into a world whose flight has not ended");
  LoadedModule* module = nullptr;
  try {
    module = &modules_.Load(block.className);
  } catch (const UserError& error) {
    throw UserError(source + ":" + std::to_string(block.line) + ": " + error.what());
  }
  SimObject& vessel = NewObject(ObjectKind::Vessel, block.name, block.className);
  // Listed before set-up, so that if a later stage throws, Shutdown still finds the vessel and
  // passes its object to ovcExit.
  vessels_.push_back(&vessel);
  WarnOfEarlierLookups(vessel);
  SetUpVessel(vessel, *module);
  if (vessel.callbacks == nullptr) {
    throw UserError(source + ":" + std::to_string(block.line) + ": module " + block.className + " made no vessel for " +
                    block.name);
  }
  // The module fills this record during LoadState, and nothing reaches the vessel until
  // ApplyStatus. If the block gives no state, the vessel stands at the origin of the global frame.
  VESSELSTATUS2 status = EmptyStatus();
  FILEHANDLE scn = files_.OpenScenarioBlock(block, source);
  {
    const RunningCallback running(*this, vessel, "LoadState");
    vessel.callbacks.LoadState(scn, &status);
  }
  // Read before Close, while the handle still stands for the open block. ParseStateLine leaves its
  // errors there instead of throwing them through the module's frames.
  const Status applied = files_.BlockStatus(scn);
  files_.Close(scn);
  if (!applied) {
    throw UserError(applied.error());
  }
  // ApplyStatus makes the same test but can only note a violation; done here first, the error can
  // name the scenario line.
  if (!HasFiniteGlobalState(status)) {
    throw UserError(source + ":" + std::to_string(block.line) + ": vessel " + block.name +
                    ": its reference body's position or velocity plus its own is not a finite number");
  }
  ApplyStatus(vessel, status, "LoadState");
  {
    const RunningCallback running(*this, vessel, "clbkPostCreation");
    vessel.callbacks.clbkPostCreation();
  }
  if (Logging()) {
    LogEvent("vessel " + vessel.name + " (" + vessel.className + ", id " + std::to_string(vessel.id) +
             ") loaded from the scenario" + (vessel.reference ? ", reference " + vessel.reference->name : ""));
  }
  // Violations noted in any of the callbacks above end the loading here, before another vessel is
  // built on top of them.
  ThrowIfViolated();
  return &vessel;
}

// Serves a module that asks for a vessel during the flight. A request that cannot be met is
// answered with null and a warning or a noted violation, so the asking module carries on; only an
// exception that escaped from module code is thrown on.
OBJHANDLE World::CreateVessel(std::string_view name, std::string_view className, const VESSELSTATUS2& status) {
  if (shutDown_) {
    ReportViolation("oapiCreateVesselEx", "after the end of the flight");
    return nullptr;
  }
  const Status known = KnownVersion(status);
  if (!known) {
    diagnostics_.Warn("oapiCreateVesselEx: " + known.error());
    return nullptr;
  }
  // Every vessel goes into a saved scenario, which must read back.
  if (!IsObjectName(name) || name.find(':') != std::string_view::npos || !IsObjectName(className)) {
    diagnostics_.Warn("oapiCreateVesselEx: " + Quoted(name) + " of class " + Quoted(className) +
                      ": not a name a scenario can hold (no space, ',', ':' or control character)");
    return nullptr;
  }
  LoadedModule* module = nullptr;
  try {
    module = &modules_.Load(className);
  } catch (const EscapedException&) {
    // EscapedException derives from UserError, so it needs its own handler first; otherwise a
    // fault inside the new module's code would shrink to a warning.
    throw;
  } catch (const UserError& error) {
    diagnostics_.Warn(std::string("oapiCreateVesselEx: ") + error.what());
    return nullptr;
  }
  // Stands before NewObject, so that a bad record leaves no object behind.
  if (!HasFiniteState(status)) {
    ReportViolation("oapiCreateVesselEx", kNonFiniteRecord);
    return nullptr;
  }
  // The record is the creator's: copied before any callback can touch the creator's memory.
  const VESSELSTATUS2 initial = status;
  SimObject& vessel = NewObject(ObjectKind::Vessel, name, className);
  vessel.createdDuringRun = true;
  // This may run inside the after-step loop and make vessels_ reallocate. Step therefore goes
  // through the vector by index and up to a count taken earlier, never by iterator.
  vessels_.push_back(&vessel);
  WarnOfEarlierLookups(vessel);
  SetUpVessel(vessel, *module);
  if (vessel.callbacks == nullptr) {
    diagnostics_.Warn("oapiCreateVesselEx: module " + std::string(className) + " made no vessel");
    return nullptr;
  }
  {
    const RunningCallback running(*this, vessel, "clbkSetStateEx");
    // The host does not write the record into the vessel itself here, as LoadVessel does after
    // LoadState; taking it over is left to the callback.
    vessel.callbacks.clbkSetStateEx(&initial);
  }
  {
    const RunningCallback running(*this, vessel, "clbkPostCreation");
    vessel.callbacks.clbkPostCreation();
  }
  // The number fits both moments of a step. During the key events of step 7, stepsDone_ is still 6
  // and the text says step 7, which the vessel flies; during its after-step callbacks it is
  // already 7, and the text says step 8.
  if (Logging()) {
    LogEvent("vessel " + vessel.name + " (" + vessel.className + ", id " + std::to_string(vessel.id) + ") created" +
             (vessel.reference ? ", reference " + vessel.reference->name : "") + "; it flies from step " +
             std::to_string(stepsDone_ + 1));
  }
  return &vessel;
}

SimObject* World::FindObject(OBJHANDLE handle) const { return objects_.Find(handle); }

// A vessel that has looked nothing up gets one shared empty list, so the function can return a
// reference in either case.
const std::vector<std::string>& World::NamesLookedUpBy(const SimObject& vessel) const {
  static const std::vector<std::string> kNone;
  const auto names = namesLookedUp_.find(vessel.id);
  return names != namesLookedUp_.end() ? names->second : kNone;
}

// Checks a handle from a module before it is used as a vessel. Vessels still inside ovcInit or
// ovcExit pass, since their constructors and destructors may call the host; null is returned only
// after the reason has been noted under the caller's name.
SimObject* World::FindVessel(OBJHANDLE handle, const char* caller) {
  SimObject* object = FindObject(handle);
  if (object == nullptr) {
    ReportViolation(caller, "handle " + HandleText(handle) + " is not a vessel the host created");
    return nullptr;
  }
  if (object->kind != ObjectKind::Vessel) {
    ReportViolation(caller, object->name + " is a celestial body, not a vessel");
    return nullptr;
  }
  if (object->lifecycle == VesselLifecycle::Destroyed) {
    ReportViolation(caller, VesselText(*object) + " was already destroyed by ovcExit");
    return nullptr;
  }
  if (object->lifecycle == VesselLifecycle::Unmade) {
    ReportViolation(caller, VesselText(*object) + " has no object: its ovcInit returned none");
    return nullptr;
  }
  return object;
}

SimObject* World::FindByName(std::string_view name) const {
  const auto found = oldestByName_.find(name);
  return found != oldestByName_.end() ? found->second : nullptr;
}

// Finds an object for a module and keeps two records on the way: the names each vessel asked for,
// and the names that were not found, which WarnOfEarlierLookups uses later. With no callback
// running, it is a plain FindByName.
SimObject* World::LookUp(std::string_view name) {
  SimObject* found = FindByName(name);
  if (runningVessel_ != nullptr) {
    // Each name is kept once per vessel and up to a limit, so a module that looks up ever new
    // names cannot make the list grow without end.
    std::vector<std::string>& names = namesLookedUp_[runningVessel_->id];
    if (names.size() < kMostNamesPerVessel && std::find(names.begin(), names.end(), name) == names.end()) {
      names.emplace_back(name);
    }
  }
  if (found != nullptr || runningVessel_ == nullptr) {
    return found;
  }
  const auto missed = missedLookups_.find(name);
  // The limit holds back new names only; one already recorded is still updated when the list is
  // full. The first asker and its callback stay as recorded.
  if (missed != missedLookups_.end()) {
    missed->second.otherAskers += missed->second.askerName != runningVessel_->name ? 1 : 0;
  } else if (missedLookups_.size() < kMostMissedNames) {
    missedLookups_.emplace(std::string(name), MissedLookup{VesselText(*runningVessel_), runningVessel_->name,
                                                           runningCallback_, !runningVessel_->createdDuringRun, 0});
  }
  return nullptr;
}

// Runs after the vessel has its record and before its set-up, in both ways of making one. If an
// earlier lookup missed this name, it says who asked and in which callback.
void World::WarnOfEarlierLookups(const SimObject& vessel) {
  if (missedLookups_.empty()) {
    return;
  }
  const auto missed = missedLookups_.find(vessel.name);
  if (missed == missedLookups_.end()) {
    return;
  }
  const MissedLookup& lookup = missed->second;
  std::string warning = lookup.asker;
  if (lookup.otherAskers > 0) {
    warning += " (and " + CountOf(lookup.otherAskers, "other vessel", "other vessels") + ")";
  }
  warning += std::string(" looked up ") + Quoted(vessel.name) + " in " + lookup.callback + ", before " +
             VesselText(vessel) + " existed, and found nothing";
  // Reordering the scenario helps only when both vessels come from it. If either was made in
  // flight, the text just states the order of events.
  if (lookup.askerFromScenario && !vessel.createdDuringRun) {
    warning += "; a vessel's set-up finds only the objects made before it: list " + vessel.name + " before " +
               lookup.askerName + " in the scenario";
  } else {
    warning += ": " + vessel.name + " was made in flight, after that lookup";
  }
  diagnostics_.Warn(warning);
  // Gives one warning per recorded miss. The erase comes last because lookup refers into the
  // entry.
  missedLookups_.erase(missed);
}

// One level of reference is enough: ApplyStatus lets only a celestial body become a reference, and
// a body's own position is global.
VECTOR3 World::GlobalPosition(const SimObject& object) const {
  return object.reference != nullptr ? object.reference->position + object.position : object.position;
}

VECTOR3 World::GlobalVelocity(const SimObject& object) const {
  return object.reference != nullptr ? object.reference->velocity + object.velocity : object.velocity;
}

// Moves the focus and returns the previous one. Null means either that there was none or that the
// handle was refused.
OBJHANDLE World::SetFocus(OBJHANDLE handle) {
  SimObject* next = FindObject(handle);
  if (next == nullptr || next->kind != ObjectKind::Vessel || next->callbacks == nullptr) {
    diagnostics_.Warn("focus: not a vessel of this world; the focus stays");
    return nullptr;
  }
  SimObject* previous = focus_;
  if (previous == next) {
    return previous;
  }
  // Set before the callbacks, so that a host call made from either of them already meets the new
  // focus. The vessel that loses it is told first, the one that gains it second.
  focus_ = next;
  if (Logging()) {
    LogEvent("focus " + (previous ? previous->name : std::string("-")) + " -> " + next->name);
  }
  if (previous != nullptr) {
    const RunningCallback running(*this, *previous, "clbkFocusChanged");
    previous->callbacks.clbkFocusChanged(false, next, previous);
  }
  const RunningCallback running(*this, *next, "clbkFocusChanged");
  next->callbacks.clbkFocusChanged(true, next, previous);
  return previous;
}

// The table is updated even when no vessel has the focus, so it keeps matching the keys held. A
// code past its 256 entries is dropped with a warning.
void World::SendKey(DWORD key, bool down) {
  if (key >= keyboard_.size()) {
    diagnostics_.Warn("key code " + std::to_string(key) + " is outside the keyboard table");
    return;
  }
  keyboard_[key] = down ? static_cast<char>(kKeyHeld) : 0;
  if (Logging()) {
    LogEvent("key " + KeyName(key) + (down ? " down" : " up") + " -> " + (focus_ ? focus_->name : std::string("-")));
  }
  if (focus_ == nullptr || focus_->callbacks == nullptr) {
    return;
  }
  // The module gets a copy: it may scribble on the table, the host's own stays as it is.
  std::array<char, 256> table = keyboard_;
  const RunningCallback running(*this, *focus_, "OnBufferedKey");
  focus_->callbacks.OnBufferedKey(key, down, table.data());
}

// Advances the world by dt seconds. Key events come first, then the check of the whole step, then
// the movement, then time, then the after-step callbacks, which thus find every object at the
// step's end. After Shutdown it does nothing.
void World::Step(double dt, const KeyEvent* keys, std::size_t keyCount) {
  assert((keys != nullptr || keyCount == 0) && "keyCount events at keys");
  if (shutDown_) {
    return;
  }
  inStep_ = true;
  stepUnderway_ = stepsDone_ + 1;
  for (std::size_t i = 0; i < keyCount; ++i) {
    SendKey(keys[i].key, keys[i].down);
  }
  // The vessels of this step, those its key events made among them: they exist at the step's
  // start, so they fly its whole length, or their first row would show them where they never
  // were. Vessels the after-step callbacks make exist only at its end and join at the next one.
  const std::size_t flying = vessels_.size();
  // Must precede both the check, which reads the new places, and MoveBodies, which copies them
  // into the bodies.
  PlaceBodiesAt(time_ + dt);
  // Nothing has moved yet, so a step that fails here leaves positions and time as they were. The
  // throw skips the end of this function, hence the flag is reset by hand.
  const Status staysFinite = StepStaysFinite(dt, flying);
  if (!staysFinite) {
    inStep_ = false;
    throw StateOverflow("step " + std::to_string(stepUnderway_) + ": " + staysFinite.error());
  }
  if (gravity_) {
    // First: it fails, moving nothing, for a vessel it cannot follow.
    FallVessels(dt, flying);
    MoveBodies(dt);
  } else {
    MoveBodies(dt);
    for (std::size_t i = 0; i < flying; ++i) {
      if (i + kPrefetchDistance < flying) {
        Prefetch(vessels_[i + kPrefetchDistance]);
      }
      SimObject& vessel = *vessels_[i];
      // The position is relative to the reference, so the reference's own motion must not be
      // added. With a body moving at 10 m/s and a vessel at 5 m/s relative to it, 2 s add 10 m
      // here, while the global position moves by 30 m.
      vessel.position = vessel.position + vessel.velocity * dt;
    }
  }
  // Added after the movement, because FallVessels and MoveBodies work out the step's end as time_
  // + dt, and before the callbacks, which are given the new time.
  time_ += dt;
  ++stepsDone_;
  const double mjd = Mjd();
  for (std::size_t i = 0; i < flying; ++i) {
    // Two stages ahead: the record of a later vessel, and the module object of a nearer one,
    // whose address is in that vessel's record, loaded by the first stage.
    if (i + 2 * kPrefetchDistance < flying) {
      PrefetchRecord(vessels_[i + 2 * kPrefetchDistance]);
    }
    if (i + kPrefetchDistance < flying) {
      PrefetchModuleObject(vessels_[i + kPrefetchDistance]->callbacks.Object());
    }
    if (vessels_[i]->callbacks != nullptr) {
      const RunningCallback running(*this, *vessels_[i], "AfterStep");
      vessels_[i]->callbacks.AfterStep(time_, dt, mjd);
    }
  }
  vesselsInLastStep_ = flying;
  inStep_ = false;
  // Reports from the key events and the after-step callbacks surface here, when every vessel has
  // had its turn and no module code is on the stack.
  ThrowIfViolated();
}

// Moves the first flying vessels under gravity over the step. Each way out by exception resets
// inStep_ first, since Step does not get to do it.
void World::FallVessels(double dt, std::size_t flying) {
  if (dt > kLongestStepUnderGravity) {
    inStep_ = false;
    throw StateOverflow("step " + std::to_string(stepUnderway_) + ": a step of " + ExactNumber(dt) +
                        " s is longer than the host integrates under gravity in one step, " +
                        ExactNumber(kLongestStepUnderGravity) + " s (about two years): take shorter steps");
  }
  if (!falling_) {
    falling_ = std::make_unique<GravityFlight>();
  }
  // Called before MoveBodies and before time_ changes, so the bodies are still at the step's start
  // and the two times are its start and end.
  const Status fell = falling_->Advance(bodies_, tracks_, vessels_, flying, time_, time_ + dt);
  if (!fell) {
    inStep_ = false;
    throw StateOverflow("step " + std::to_string(stepUnderway_) + ": " + fell.error());
  }
}

void World::MoveBodies(double dt) {
  // time_ is still the step's start, so this is the date at its end; 86400 seconds make a day, and
  // a step of 43200 s moves the date by 0.5.
  const double mjd = startMjd_ + (time_ + dt) / 86400.0;
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    SimObject* body = bodies_[i];
    if (tracks_[i] == nullptr) {
      body->position = body->position + body->velocity * dt;
      continue;
    }
    // Copies what PlaceBodiesAt worked out for this step, so the body lands exactly on the place
    // that StepStaysFinite checked.
    body->position = nextPlaces_[i].position;
    body->velocity = nextPlaces_[i].velocity;
    if (mjd > kEphemerisLastMjd && !warnedOutsideEphemeris_) {
      warnedOutsideEphemeris_ = true;
      diagnostics_.Warn("step " + std::to_string(stepUnderway_) + ": the flight passes MJD " +
                        ShortNumber(kEphemerisLastMjd) +
                        ", the last date the ephemeris covers: its places are less accurate from here on");
    }
  }
}

// Tries the step's straight-line movement without storing it. The results are gathered with &= and
// no early exit, as a good step has to visit every record anyway; the search for the culprit is
// left to StepOverflow, which runs only on failure.
Status World::StepStaysFinite(double dt, std::size_t flying) const {
  bool finite = std::isfinite(time_ + dt);
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    finite &= EphemerisPlaces(i) && IsFinite(bodies_[i]->position + bodies_[i]->velocity * dt);
  }
  for (std::size_t i = 0; i < flying; ++i) {
    // The first pass over the records in a step: the one that waits for them.
    if (i + kPrefetchDistance < flying) {
      Prefetch(vessels_[i + kPrefetchDistance]);
    }
    const SimObject& vessel = *vessels_[i];
    const VECTOR3 position = vessel.position + vessel.velocity * dt;
    const SimObject* reference = vessel.reference;
    // The vessel's global position at the step's end is tested, as two finite numbers can still
    // overflow when added: 1e308 + 1e308 is infinite in a double.
    finite &= IsFinite(reference != nullptr ? reference->position + reference->velocity * dt + position : position);
  }
  return finite ? Ok() : Fail(StepOverflow(dt, flying));
}

// Writes to nextPlaces_ only and leaves the bodies where they are, so that a step refused
// afterwards has changed no position.
void World::PlaceBodiesAt(double time) {
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    if (tracks_[i] != nullptr) {
      nextPlaces_[i] = tracks_[i]->StateAt(time);
    }
  }
}

// A body without a track passes at once: its entry in nextPlaces_ is not computed, and its
// movement is tested from its velocity instead.
bool World::EphemerisPlaces(std::size_t body) const {
  return tracks_[body] == nullptr || (IsFinite(nextPlaces_[body].position) && IsFinite(nextPlaces_[body].velocity));
}

// Repeats the tests of StepStaysFinite one by one to name the first object that fails. The
// formulas in both must stay alike, or a failure would be put down to the wrong cause.
std::string World::StepOverflow(double dt, std::size_t flying) const {
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    const SimObject* body = bodies_[i];
    if (!EphemerisPlaces(i)) {
      return "celestial body " + body->name + " (id " + std::to_string(body->id) +
             "): the ephemeris gives no place for MJD " + ExactNumber(startMjd_ + (time_ + dt) / 86400.0) +
             ", far outside the years it covers";
    }
  }
  for (const SimObject* body : bodies_) {
    if (!IsFinite(body->position + body->velocity * dt)) {
      return "celestial body " + body->name + " (id " + std::to_string(body->id) +
             "): its position would overflow: position + velocity x dt is not a finite number";
    }
  }
  for (std::size_t i = 0; i < flying; ++i) {
    const SimObject& vessel = *vessels_[i];
    const VECTOR3 position = vessel.position + vessel.velocity * dt;
    if (!IsFinite(position)) {
      return VesselText(vessel) + ": its position would overflow: position + velocity x dt is not a finite number";
    }
    const SimObject* reference = vessel.reference;
    if (reference != nullptr && !IsFinite(reference->position + reference->velocity * dt + position)) {
      return VesselText(vessel) + ": its global position would overflow: " + reference->name +
             "'s position plus its own is not a finite number";
    }
  }
  // The caller has already found the step not finite, so when no object is to blame, only the time
  // is left.
  return "the simulation time would overflow: time + dt is not a finite number";
}

// Hands each module object to its ovcExit in creation order, then unloads the modules. Later calls
// return at once, so the destructor may follow an explicit call.
void World::Shutdown() {
  if (shutDown_) {
    return;
  }
  // Set before the loop: CreateVessel then refuses requests made from inside ovcExit, and vessels_
  // cannot grow while it is being walked.
  shutDown_ = true;
  for (SimObject* vessel : vessels_) {
    if (vessel->instance != nullptr) {
      // The pointer is taken out of the record before the call, so the same object cannot be given
      // to ovcExit twice, even if the call throws.
      VESSEL* instance = std::exchange(vessel->instance, nullptr);
      // With the table gone, SetFocus, SendKey and SaveVesselState treat the vessel as having no
      // object and do not call into one that is being destroyed.
      vessel->callbacks = nullptr;
      vessel->lifecycle = VesselLifecycle::Exiting;
      const RunningCallback running(*this, *vessel, "ovcExit");
      CallModuleEntry(vessel->module->reported, "ovcExit", [&] { vessel->module->destroyVessel(instance); });
      vessel->lifecycle = VesselLifecycle::Destroyed;
      ++lifecycle_.destroyed;
    }
  }
  // Comes last, because ovcExit and the destructors it runs are code inside the modules.
  modules_.UnloadAll();
}

// The caller must have set version 2 before the call; a record of another version is left
// untouched, as its layout is unknown. The answer is built apart and then assigned whole.
void World::GetStatus(const SimObject& vessel, VESSELSTATUS2& status) const {
  const Status known = KnownVersion(status);
  if (!known) {
    diagnostics_.Warn("GetStatusEx: " + known.error());
    return;
  }
  VESSELSTATUS2 filled = EmptyStatus();
  filled.rbody = const_cast<SimObject*>(vessel.reference);
  filled.rpos = vessel.position;
  filled.rvel = vessel.velocity;
  filled.arot = vessel.EulerAngles();
  status = filled;
}

// Takes over a status record completely or not at all: every check that can refuse it stands
// before the first write to the vessel.
void World::ApplyStatus(SimObject& vessel, const VESSELSTATUS2& status, const char* call) {
  const Status known = KnownVersion(status);
  if (!known) {
    diagnostics_.Warn(known.error());
    return;
  }
  if (!HasFiniteState(status)) {
    ReportViolation(call, VesselText(vessel) + ": " + kNonFiniteRecord);
    return;
  }
  // The handle comes from a module, so it is looked up by address and not followed. An unknown one
  // costs a warning, and the numbers are then read as global.
  const SimObject* reference = status.rbody != nullptr ? FindObject(status.rbody) : nullptr;
  if (status.rbody != nullptr && reference == nullptr) {
    diagnostics_.Warn("vessel " + vessel.name + ": its reference is no object of this world; the global frame is used");
  }
  if (reference != nullptr && !HasFiniteGlobalState(status)) {
    ReportViolation(
        call, VesselText(vessel) + ": the status record's position or velocity plus its reference's is not finite");
    return;
  }
  VECTOR3 position = status.rpos;
  VECTOR3 velocity = status.rvel;
  // Only a celestial body is a frame a vessel flies in. A record relative to a vessel (a module's
  // "Sun" may be one) still means a place and a velocity relative to that vessel: they are taken
  // from where it is and how it moves now, and the new state is kept in the global frame, so that
  // the vessel is where the record puts it.
  if (reference != nullptr && reference->kind != ObjectKind::Body) {
    // With the other vessel at 100 m and 5 m in the record, the vessel is put at 105 m in the
    // global frame. It does not follow the other vessel afterwards.
    position = GlobalPosition(*reference) + status.rpos;
    velocity = GlobalVelocity(*reference) + status.rvel;
    diagnostics_.Warn("vessel " + vessel.name + ": its reference " + reference->name +
                      " is a vessel, not a celestial body: its state is taken relative to where that vessel is and "
                      "how it moves now, and it flies in the global frame");
    reference = nullptr;
  }
  vessel.reference = reference;
  vessel.position = position;
  vessel.velocity = velocity;
  vessel.stateSet = true;
  vessel.givenEulerAngles = status.arot;
  // With the flag down, EulerAngles returns the given angles unchanged instead of deriving them
  // from the matrix, so they are read back without rounding.
  vessel.rotationSetAsMatrix = false;
  vessel.rotation = RotationFromEulerAngles(status.arot);
}

// An unknown or null reference counts as the global frame, just as ApplyStatus falls back to it,
// so both judge the same numbers.
bool World::HasFiniteGlobalState(const VESSELSTATUS2& status) const {
  const SimObject* reference = FindObject(status.rbody);
  if (reference == nullptr) {
    return IsFinite(status.rpos) && IsFinite(status.rvel);
  }
  return IsFinite(GlobalPosition(*reference) + status.rpos) && IsFinite(GlobalVelocity(*reference) + status.rvel);
}

// A refused matrix leaves the previous rotation in force. An accepted one leaves givenEulerAngles
// outdated, which does no harm because the flag makes EulerAngles derive the angles from the
// matrix.
void World::SetRotation(SimObject& vessel, const MATRIX3& rotation) {
  if (!IsValidRotation(rotation, kRotationTolerance)) {
    ReportViolation("SetRotationMatrix", VesselText(vessel) + ": the matrix is not a finite orthonormal rotation");
    return;
  }
  vessel.rotation = rotation;
  vessel.rotationSetAsMatrix = true;
}

// Applies one line of scenario text to the module's status record, not to the vessel, which is
// used here only for its name in a warning. The two functions in the context let the line parser
// reach the world's bodies.
void World::ParseStateLine(SimObject& vessel, const char* line, VESSELSTATUS2& status) {
  if (line == nullptr || status.version != 2) {
    diagnostics_.Warn("ParseScenarioLineEx: no line or no version-2 status record");
    return;
  }
  StateLineContext context;
  // Searches bodies_ and not the map of all names, so that a vessel's name is not accepted as a
  // reference body.
  context.findBody = [this](std::string_view name) -> OBJHANDLE {
    for (SimObject* body : bodies_) {
      if (body->name == name) {
        return body;
      }
    }
    return nullptr;
  };
  context.placeByElements = [this](OBJHANDLE reference, const ElementsLine& elements) -> Result<RelativeState> {
    // The record is the module's: its reference may be anything.
    const auto body = std::find(bodies_.begin(), bodies_.end(), reference);
    if (body == bodies_.end()) {
      return Fail("the status record's reference is no celestial body of the world");
    }
    return PlaceByElements(**body, elements);
  };
  const Status applied = ApplyStateLine(line, status, context);
  // While a scenario block is being read, the error is stored with it and LoadVessel throws it
  // later. Outside one there is nowhere to store it, so it becomes a warning.
  if (!applied && !files_.NoteBlockError(applied.error())) {
    diagnostics_.Warn("vessel " + vessel.name + ": " + applied.error());
  }
}

// Appends the host's own state lines to the text behind scn. A handle that has no output gets
// nothing. Position and velocity are written relative to the reference, under its name, just as
// they are kept.
void World::WriteDefaultState(const SimObject& vessel, FILEHANDLE scn) {
  std::string* out = files_.Output(scn);
  if (out == nullptr) {
    return;
  }
  AppendStateLines(*out, vessel.reference ? &vessel.reference->name : nullptr, vessel.position, vessel.velocity,
                   vessel.EulerAngles());
}

// Lets the module write its vessel's state into out through a handle that is valid only during the
// callback. A vessel without an object, which after Shutdown is every vessel, adds nothing.
void World::SaveVesselState(const SimObject& vessel, std::string& out) {
  assert(objects_.Find(&vessel) == &vessel && vessel.kind == ObjectKind::Vessel && "a vessel of this world");
  if (vessel.callbacks == nullptr) {
    return;
  }
  FILEHANDLE scn = files_.OpenScenarioOutput(out);
  {
    const RunningCallback running(*this, vessel, "SaveState");
    vessel.callbacks.SaveState(scn);
  }
  files_.Close(scn);
}
