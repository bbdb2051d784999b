#include "sim/world.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "sim/euler_angles.h"
#include "sim/key_codes.h"
#include "sim/number_format.h"
#include "sim/state_lines.h"
#include "sim/user_error.h"

namespace {

World* currentWorld = nullptr;

constexpr char kKeyHeld = static_cast<char>(0x80);

VECTOR3 Sum(const VECTOR3& a, const VECTOR3& b) { return VECTOR3{a.x + b.x, a.y + b.y, a.z + b.z}; }

VECTOR3 Advanced(const VECTOR3& position, const VECTOR3& velocity, double dt) {
  return VECTOR3{position.x + velocity.x * dt, position.y + velocity.y * dt, position.z + velocity.z * dt};
}

VESSELSTATUS2 EmptyStatus() {
  VESSELSTATUS2 status;
  std::memset(&status, 0, sizeof status);
  status.version = 2;
  return status;
}

}  // namespace

World::World(WorldSettings settings)
    : root_(std::move(settings.root)),
      diagnostics_(settings.diagnostics),
      modules_(root_, diagnostics_),
      files_(root_, diagnostics_),
      meshes_(root_, diagnostics_),
      time_(settings.startTime),
      startMjd_(settings.startMjd) {
  if (currentWorld != nullptr) {
    throw std::logic_error("only one World may exist at a time");
  }
  currentWorld = this;
}

World::~World() {
  Shutdown();
  currentWorld = nullptr;
}

World* World::Current() { return currentWorld; }

void World::LogEvent(const std::string& text) const {
  // Events within a step are labelled with it: they happen before its time is reached.
  std::string line = inStep_ ? "[step " + std::to_string(stepsDone_ + 1) + ", t=" : std::string("[t=");
  AppendNumber(line, time_);
  line += "] ";
  line += text;
  diagnostics_.Log(line);
}

SimObject& World::NewObject(ObjectKind kind, std::string_view name, std::string_view className) {
  SimObject& object = objects_.emplace_back();
  object.kind = kind;
  object.id = objects_.size() - 1;
  object.name = std::string(name);
  object.className = std::string(className);
  object.createdInStep = inStep_ ? stepsDone_ + 1 : stepsDone_;
  handles_.insert(&object);
  // The first object of a name keeps it: lookups find the oldest.
  oldestByName_.emplace(object.name, &object);
  return object;
}

OBJHANDLE World::AddBody(const std::string& name, const VECTOR3& position, const VECTOR3& velocity) {
  for (const SimObject* body : bodies_) {
    if (body->name == name) {
      throw UserError("a second celestial body named \"" + name + "\"");
    }
  }
  SimObject& body = NewObject(ObjectKind::Body, name, "body");
  body.position = position;
  body.velocity = velocity;
  bodies_.push_back(&body);
  return &body;
}

void World::SetUpVessel(SimObject& vessel, LoadedModule& module) {
  vessel.module = &module;
  vessel.instance = module.createVessel(&vessel, 1);
  if (vessel.instance == nullptr) {
    return;
  }
  // Every vessel of a module derives from the host's callback table: that is the module contract.
  vessel.callbacks = static_cast<VESSEL2*>(vessel.instance);
  FILEHANDLE classConfig = nullptr;
  if (!root_.Resolve(CONFIG, vessel.className + ".cfg").path.empty()) {
    classConfig = files_.OpenConfig((vessel.className + ".cfg").c_str(), FILE_IN, CONFIG);
  }
  vessel.callbacks->ConfigureClass(classConfig);
  files_.Close(classConfig);
}

OBJHANDLE World::LoadVessel(const VesselBlock& block, const std::string& source) {
  LoadedModule* module = nullptr;
  try {
    module = &modules_.Load(block.className);
  } catch (const UserError& error) {
    throw UserError(source + ":" + std::to_string(block.line) + ": " + error.what());
  }
  SimObject& vessel = NewObject(ObjectKind::Vessel, block.name, block.className);
  vessels_.push_back(&vessel);
  SetUpVessel(vessel, *module);
  if (vessel.callbacks == nullptr) {
    throw UserError(source + ":" + std::to_string(block.line) + ": module " + block.className + " made no vessel for " +
                    block.name);
  }
  VESSELSTATUS2 status = EmptyStatus();
  loadError_.clear();
  loadingBlock_ = files_.OpenScenarioBlock(block, source);
  vessel.callbacks->LoadState(loadingBlock_, &status);
  files_.Close(loadingBlock_);
  loadingBlock_ = nullptr;
  if (!loadError_.empty()) {
    throw UserError(loadError_);
  }
  ApplyStatus(vessel, status);
  vessel.callbacks->clbkPostCreation();
  LogEvent("vessel " + vessel.name + " (" + vessel.className + ", id " + std::to_string(vessel.id) +
           ") loaded from the scenario" + (vessel.reference ? ", reference " + vessel.reference->name : ""));
  return &vessel;
}

OBJHANDLE World::CreateVessel(std::string_view name, std::string_view className, const VESSELSTATUS2& status) {
  if (shutDown_) {
    diagnostics_.Warn("oapiCreateVesselEx after the end of the flight");
    return nullptr;
  }
  if (status.version != 2) {
    diagnostics_.Warn("oapiCreateVesselEx: status record version " + std::to_string(status.version) +
                      " (only version 2 is known)");
    return nullptr;
  }
  LoadedModule* module = nullptr;
  try {
    module = &modules_.Load(className);
  } catch (const UserError& error) {
    diagnostics_.Warn(std::string("oapiCreateVesselEx: ") + error.what());
    return nullptr;
  }
  // The record is the creator's: copied before any callback can touch the creator's memory.
  const VESSELSTATUS2 initial = status;
  SimObject& vessel = NewObject(ObjectKind::Vessel, name, className);
  vessel.createdDuringRun = true;
  vessels_.push_back(&vessel);
  SetUpVessel(vessel, *module);
  if (vessel.callbacks == nullptr) {
    diagnostics_.Warn("oapiCreateVesselEx: module " + std::string(className) + " made no vessel");
    return nullptr;
  }
  vessel.callbacks->clbkSetStateEx(&initial);
  vessel.callbacks->clbkPostCreation();
  LogEvent("vessel " + vessel.name + " (" + vessel.className + ", id " + std::to_string(vessel.id) + ") created" +
           (vessel.reference ? ", reference " + vessel.reference->name : "") + "; it flies from step " +
           std::to_string(vessel.createdInStep + 1));
  return &vessel;
}

SimObject* World::FindObject(OBJHANDLE handle) const {
  return handles_.count(handle) != 0 ? static_cast<SimObject*>(handle) : nullptr;
}

SimObject* World::FindVessel(OBJHANDLE handle, const char* caller) const {
  SimObject* object = FindObject(handle);
  if (object == nullptr || object->kind != ObjectKind::Vessel) {
    diagnostics_.Warn(std::string(caller) + ": not a vessel of this world");
    return nullptr;
  }
  return object;
}

SimObject* World::FindByName(std::string_view name) const {
  const auto found = oldestByName_.find(name);
  return found != oldestByName_.end() ? found->second : nullptr;
}

VECTOR3 World::GlobalPosition(const SimObject& object) const {
  return object.reference != nullptr ? Sum(object.reference->position, object.position) : object.position;
}

VECTOR3 World::GlobalVelocity(const SimObject& object) const {
  return object.reference != nullptr ? Sum(object.reference->velocity, object.velocity) : object.velocity;
}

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
  focus_ = next;
  LogEvent("focus " + (previous ? previous->name : std::string("-")) + " -> " + next->name);
  if (previous != nullptr) {
    previous->callbacks->clbkFocusChanged(false, next, previous);
  }
  next->callbacks->clbkFocusChanged(true, next, previous);
  return previous;
}

void World::SendKey(DWORD key, bool down) {
  if (key >= keyboard_.size()) {
    diagnostics_.Warn("key code " + std::to_string(key) + " is outside the keyboard table");
    return;
  }
  keyboard_[key] = down ? kKeyHeld : 0;
  LogEvent("key " + KeyName(key) + (down ? " down" : " up") + " -> " + (focus_ ? focus_->name : std::string("-")));
  if (focus_ == nullptr || focus_->callbacks == nullptr) {
    return;
  }
  // The module gets a copy: it may scribble on the table, the host's own stays as it is.
  std::array<char, 256> table = keyboard_;
  focus_->callbacks->OnBufferedKey(key, down, table.data());
}

void World::Step(double dt, const KeyEvent* keys, std::size_t keyCount) {
  if (shutDown_) {
    return;
  }
  inStep_ = true;
  // The vessels of this step: those created from here on join at the next one.
  const std::size_t flying = vessels_.size();
  for (std::size_t i = 0; i < keyCount; ++i) {
    SendKey(keys[i].key, keys[i].down);
  }
  for (SimObject* body : bodies_) {
    body->position = Advanced(body->position, body->velocity, dt);
  }
  for (std::size_t i = 0; i < flying; ++i) {
    SimObject& vessel = *vessels_[i];
    vessel.position = Advanced(vessel.position, vessel.velocity, dt);
  }
  time_ += dt;
  ++stepsDone_;
  const double mjd = Mjd();
  for (std::size_t i = 0; i < flying; ++i) {
    if (vessels_[i]->callbacks != nullptr) {
      vessels_[i]->callbacks->AfterStep(time_, dt, mjd);
    }
  }
  inStep_ = false;
}

void World::Shutdown() {
  if (shutDown_) {
    return;
  }
  shutDown_ = true;
  for (SimObject* vessel : vessels_) {
    if (vessel->instance != nullptr) {
      VESSEL* instance = std::exchange(vessel->instance, nullptr);
      vessel->callbacks = nullptr;
      vessel->module->destroyVessel(instance);
    }
  }
  modules_.UnloadAll();
}

void World::GetStatus(const SimObject& vessel, VESSELSTATUS2& status) const {
  if (status.version != 2) {
    diagnostics_.Warn("GetStatusEx: status record version " + std::to_string(status.version) +
                      " (only version 2 is known)");
    return;
  }
  VESSELSTATUS2 filled = EmptyStatus();
  filled.rbody = const_cast<SimObject*>(vessel.reference);
  filled.rpos = vessel.position;
  filled.rvel = vessel.velocity;
  filled.arot = vessel.eulerAngles;
  status = filled;
}

void World::ApplyStatus(SimObject& vessel, const VESSELSTATUS2& status) {
  if (status.version != 2) {
    diagnostics_.Warn("status record version " + std::to_string(status.version) + " (only version 2 is known)");
    return;
  }
  const SimObject* reference = nullptr;
  if (status.rbody != nullptr) {
    reference = FindObject(status.rbody);
    if (reference == nullptr || reference->kind != ObjectKind::Body) {
      diagnostics_.Warn("vessel " + vessel.name + ": its reference is not a celestial body; the global frame is used");
      reference = nullptr;
    }
  }
  vessel.reference = reference;
  vessel.position = status.rpos;
  vessel.velocity = status.rvel;
  vessel.eulerAngles = status.arot;
  vessel.rotation = RotationFromEulerAngles(status.arot);
}

void World::SetRotation(SimObject& vessel, const MATRIX3& rotation) {
  vessel.rotation = rotation;
  vessel.eulerAngles = EulerAnglesFromRotation(rotation);
}

void World::ParseStateLine(SimObject& vessel, const char* line, VESSELSTATUS2& status) {
  if (line == nullptr || status.version != 2) {
    diagnostics_.Warn("ParseScenarioLineEx: no line or no version-2 status record");
    return;
  }
  const StateLineOutcome outcome = ApplyStateLine(line, status, [this](std::string_view name) -> OBJHANDLE {
    for (SimObject* body : bodies_) {
      if (body->name == name) {
        return body;
      }
    }
    return nullptr;
  });
  if (outcome.error.empty()) {
    return;
  }
  const std::string place = files_.LastLinePlace(loadingBlock_);
  const std::string message = (place.empty() ? "vessel " + vessel.name : place) + ": " + outcome.error;
  if (loadingBlock_ != nullptr && loadError_.empty()) {
    loadError_ = message;
  } else if (loadingBlock_ == nullptr) {
    diagnostics_.Warn(message);
  }
}

void World::WriteDefaultState(const SimObject& vessel, FILEHANDLE scn) {
  std::string* out = files_.Output(scn);
  if (out == nullptr) {
    return;
  }
  AppendStateLines(*out, vessel.reference ? &vessel.reference->name : nullptr, vessel.position, vessel.velocity,
                   vessel.eulerAngles);
}

void World::SaveVesselState(const SimObject& vessel, std::string& out) {
  if (vessel.callbacks == nullptr) {
    return;
  }
  FILEHANDLE scn = files_.OpenScenarioOutput(out);
  vessel.callbacks->SaveState(scn);
  files_.Close(scn);
}
