// A host for tests: defines every host function and VESSEL member the module calls, records each
// call with its arguments as one line of text, in order, and answers from a small scripted world.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "simulator_api/loader.h"
#include "simulator_api/types.h"

class RecordingHost {
 public:
  /// The one host the module talks to; Reset() restores the defaults below.
  static RecordingHost& Get();
  void Reset();

  /// A fresh handle, shown as name in recorded calls.
  OBJHANDLE MakeHandle(const std::string& name);
  /// Adds an object the module can find by name, at a global position and velocity.
  OBJHANDLE AddObject(const std::string& name, VECTOR3 position, VECTOR3 velocity = VECTOR3{0, 0, 0});
  /// Shows handle as name in recorded calls, for pointers the test owns itself.
  void Name(const void* handle, const std::string& name) { handleNames_[handle] = name; }
  /// Moves an object that AddObject or MakeHandle made.
  void Place(OBJHANDLE handle, VECTOR3 position, VECTOR3 velocity = VECTOR3{0, 0, 0});

  /// How a handle appears in recorded calls: its name, "null", or "?" for one the host never made.
  std::string NameOf(const void* handle) const;
  /// Records one call; numbers are written in their shortest round-trip form.
  void Record(std::string call);

  /// The recorded calls whose text starts with prefix, in order.
  std::vector<std::string> CallsStartingWith(const std::string& prefix) const;

  std::vector<std::string> calls;

  // What the host answers.
  std::map<std::string, OBJHANDLE> objectsByName;
  std::map<const void*, VECTOR3> globalPositions;
  std::map<const void*, VECTOR3> globalVelocities;
  bool openFileSucceeds = true;
  /// The TARGET value the item reader finds, or none: then it reports failure and writes nothing.
  std::optional<std::string> targetItem;
  /// A faulty reader: fills all 256 bytes with this character, no terminator, and reports success.
  std::optional<char> overrunItemWith;
  /// Whether the buffer the item reader was given was all zero on entry, for each read.
  std::vector<bool> itemBufferWasZero;
  /// What GetStatusEx writes (its version field as the caller set it is kept).
  VESSELSTATUS2 ownStatus{};
  /// What oapiCreateVesselEx returns; every record it is given is kept in createdRecords.
  OBJHANDLE createResult = nullptr;
  std::vector<VESSELSTATUS2> createdRecords;
  /// The current vessel's scenario block, served line by line by oapiReadScenario_nextline.
  std::vector<std::string> scenarioLines;
  std::size_t nextScenarioLine = 0;
  int date2IntResult = 20100830;
  /// What the stand-in GetProcAddress finds, by export name.
  std::map<std::string, FARPROC> moduleExports;
  /// The mesh handle, annotation handle and mesh index the host hands out.
  OBJHANDLE mesh = nullptr;
  OBJHANDLE note = nullptr;
  OBJHANDLE file = nullptr;
  UINT meshIndex = 7;
  /// The handle InitLib was last given.
  HINSTANCE initLibHandle = nullptr;
  /// Bytes of data of the host's own that VESSEL2's constructor writes from the start of the
  /// room VESSEL2 leaves for them, as a host whose VESSEL2 holds that much more would.
  std::size_t hostDataBytes = 0;
  /// The object VESSEL2's constructor last ran in.
  void* lastVesselObject = nullptr;

 private:
  RecordingHost() { Reset(); }
  std::map<const void*, std::string> handleNames_;
  std::vector<std::string> scenarioLineStorage_;
  std::size_t handlesMade_ = 0;
};

/// Shortest round-trip text of a double, as std::to_chars writes it.
std::string Number(double value);
/// "x,y,z" with each component as Number writes it.
std::string Vector(const VECTOR3& v);
