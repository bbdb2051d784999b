// What the host functions do with the current world beyond reading it: find the live vessel a
// call names, change its state, serve files, meshes and annotations, fail on purpose. World keeps
// all of it private and lets this class alone reach it, and only the host functions (this
// folder) include this header: the rest of the host cannot act as a module's call does.
#pragma once

#include <exception>

#include "sim/world/world.h"

class HostServices {
 public:
  /// Serves a host function call: serve(world), with the world ForCall gives, returns the call's
  /// result. No exception ever leaves it into the module's frames, which may be of another make
  /// and in either ABI: one that would (the host out of memory, say) is the host failing to serve
  /// the call, which returns failed to the module and ends the run once the module's callback has
  /// returned (World::ReportHostFailure), as a violation of the strict checks does.
  template <typename Result, typename Work>
  static Result Serve(const char* call, Result failed, Work serve) noexcept {
    try {
      return serve(ForCall(call));
    } catch (...) {
      ReportFailure(call);
      return failed;
    }
  }
  /// The same for a call that returns nothing.
  template <typename Work>
  static void Serve(const char* call, Work serve) noexcept {
    try {
      serve(ForCall(call));
    } catch (...) {
      ReportFailure(call);
    }
  }

  /// The current world for the host function call, checked as a strict host does: a call from
  /// another thread than the one that made the world is reported as a violation and gets none.
  static HostServices ForCall(const char* call) { return HostServices(World::ForCall(call)); }

  /// Whether there is a world to serve the call.
  explicit operator bool() const { return world_ != nullptr; }

  SimObject* FindObject(OBJHANDLE handle) const { return world_->FindObject(handle); }
  /// A module's lookup by name: a miss is noted, to be warned about if the name appears later.
  SimObject* FindByName(std::string_view name) const { return world_->LookUp(name); }
  /// The live vessel a handle stands for; anything else is a violation of caller and gets null.
  SimObject* FindVessel(OBJHANDLE handle, const char* caller) const { return world_->FindVessel(handle, caller); }
  VECTOR3 GlobalPosition(const SimObject& object) const { return world_->GlobalPosition(object); }
  VECTOR3 GlobalVelocity(const SimObject& object) const { return world_->GlobalVelocity(object); }

  void AnnounceModule(HINSTANCE module) const { world_->modules_.Announce(module); }
  void CheckNewVesselObject(OBJHANDLE handle) const { world_->CheckNewVesselObject(handle); }
  /// Counts one call of a host service that can fail on purpose; true if this one is to fail.
  bool InjectFault(FallibleService service) const { return world_->InjectFault(service); }

  OBJHANDLE CreateVessel(std::string_view name, std::string_view className, const VESSELSTATUS2& status) const {
    return world_->CreateVessel(name, className, status);
  }
  OBJHANDLE SetFocus(OBJHANDLE vessel) const { return world_->SetFocus(vessel); }
  void GetStatus(const SimObject& vessel, VESSELSTATUS2& status) const { world_->GetStatus(vessel, status); }
  void ApplyStatus(SimObject& vessel, const VESSELSTATUS2& status, const char* call) const {
    world_->ApplyStatus(vessel, status, call);
  }
  void SetRotation(SimObject& vessel, const MATRIX3& rotation) const { world_->SetRotation(vessel, rotation); }
  void ParseStateLine(SimObject& vessel, const char* line, VESSELSTATUS2& status) const {
    world_->ParseStateLine(vessel, line, status);
  }
  void WriteDefaultState(const SimObject& vessel, FILEHANDLE scn) const { world_->WriteDefaultState(vessel, scn); }

  HostFiles& Files() const { return world_->files_; }
  MeshLibrary& Meshes() const { return world_->meshes_; }
  Annotations& Notes() const { return world_->notes_; }

 private:
  explicit HostServices(World* world) : world_(world) {}

  // Within a catch: records its exception as the current world's failure to serve call.
  static void ReportFailure(const char* call) noexcept {
    if (World* world = World::Current()) {
      world->ReportHostFailure(call, std::current_exception());
    }
  }

  World* world_;
};
