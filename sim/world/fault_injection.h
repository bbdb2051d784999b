// Host services that can be made to fail on purpose (FallibleService), to show what a module
// does when the host refuses it something. Each service fails the way the interface allows it
// to: a null handle or a false result. A rule "after N" lets the first N calls succeed and fails
// every later one.
//
// Typical use (corvane-sim --fail create-vessel:3):
//   FaultPlan plan;
//   plan.Add(*ParseFaultRule("create-vessel:3"));
//   ... if (plan.ShouldFail(FallibleService::CreateVessel)) return nullptr;
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/base/result.h"

enum class FallibleService : std::size_t {
  OpenFile,      ///< oapiOpenFile: null handle
  ReadItem,      ///< oapiReadItem_string: false, the value left as it was
  LoadMesh,      ///< oapiLoadMeshGlobal: null handle
  CreateVessel,  ///< oapiCreateVesselEx: null handle
  FindObject,    ///< oapiGetObjectByName: null handle
};

inline constexpr std::size_t kFallibleServiceCount = 5;

/// The host function a service stands for, e.g. "oapiCreateVesselEx".
std::string_view FallibleServiceFunction(FallibleService service);

struct FaultRule {
  FallibleService service;
  std::uint64_t successesFirst = 0;  ///< calls that still succeed before the failures start
};

/// Reads "SERVICE" or "SERVICE:N"; a bad rule fails saying why, to follow the option's name in a
/// message: ""x" is not a host service that can fail (open-file, ...)".
[[nodiscard]] Result<FaultRule> ParseFaultRule(std::string_view text);

/// The names --fail accepts, separated by ", ".
std::string FaultServiceList();

class FaultPlan {
 public:
  /// Makes the rule's service fail after its successful calls; a later rule for it replaces it.
  void Add(const FaultRule& rule);
  /// Counts one call of service; true when this call is to fail. Allocates nothing.
  [[nodiscard]] bool ShouldFail(FallibleService service);
  /// How many calls of service were made to fail so far.
  std::uint64_t Failures(FallibleService service) const { return EntryOf(service).failures; }

 private:
  struct Entry {
    bool armed = false;
    std::uint64_t successesFirst = 0;
    std::uint64_t calls = 0;
    std::uint64_t failures = 0;
  };
  const Entry& EntryOf(FallibleService service) const { return entries_[static_cast<std::size_t>(service)]; }
  std::array<Entry, kFallibleServiceCount> entries_{};
};
