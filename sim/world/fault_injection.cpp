/*
 * Decides on which calls a host service is made to fail. A rule's text is looked up by name in one
 * table and becomes a service and a threshold, which arm that service's entry in the plan. Each
 * later query counts a call and compares the count with the threshold.
 */
#include "sim/world/fault_injection.h"

#include <cassert>

#include "sim/base/number_format.h"
#include "sim/base/text_fields.h"

namespace {

struct ServiceNames {
  FallibleService service;
  std::string_view option;
  std::string_view function;
};

// Rows keep the order of the enum, since FallibleServiceFunction indexes by its value while
// ParseFaultRule searches by option. A new service needs its row at the matching position.
constexpr std::array<ServiceNames, kFallibleServiceCount> kServices{{
    {FallibleService::OpenFile, "open-file", "oapiOpenFile"},
    {FallibleService::ReadItem, "read-item", "oapiReadItem_string"},
    {FallibleService::LoadMesh, "load-mesh", "oapiLoadMeshGlobal"},
    {FallibleService::CreateVessel, "create-vessel", "oapiCreateVesselEx"},
    {FallibleService::FindObject, "find-object", "oapiGetObjectByName"},
}};

}  // namespace

std::string_view FallibleServiceFunction(FallibleService service) {
  assert(static_cast<std::size_t>(service) < kServices.size() && "one of the services that can fail");
  return kServices[static_cast<std::size_t>(service)].function;
}

std::string FaultServiceList() {
  std::string list;
  for (const ServiceNames& names : kServices) {
    list += (list.empty() ? "" : ", ") + std::string(names.option);
  }
  return list;
}

Result<FaultRule> ParseFaultRule(std::string_view text) {
  const std::size_t colon = text.find(':');
  // Without a colon the whole text is the name, and the threshold stays 0: "open-file" fails from
  // its first call.
  const std::string_view name = text.substr(0, colon);
  FaultRule rule{FallibleService::OpenFile, 0};
  bool known = false;
  for (const ServiceNames& names : kServices) {
    if (names.option == name) {
      rule.service = names.service;
      known = true;
    }
  }
  if (!known) {
    return Fail(Quoted(name) + " is not a host service that can fail (" + FaultServiceList() + ")");
  }
  if (colon != std::string_view::npos) {
    const Result<std::uint64_t> successesFirst = ParseCount(text.substr(colon + 1));
    if (!successesFirst) {
      return Fail(Quoted(text.substr(colon + 1)) + " is not a whole number of calls");
    }
    rule.successesFirst = *successesFirst;
  }
  return rule;
}

void FaultPlan::Add(const FaultRule& rule) {
  assert(static_cast<std::size_t>(rule.service) < entries_.size() && "one of the services that can fail");
  // The counters are left alone, so calls made before the rule was added count towards its
  // threshold.
  Entry& entry = entries_[static_cast<std::size_t>(rule.service)];
  entry.armed = true;
  entry.successesFirst = rule.successesFirst;
}

bool FaultPlan::ShouldFail(FallibleService service) {
  assert(static_cast<std::size_t>(service) < entries_.size() && "one of the services that can fail");
  Entry& entry = entries_[static_cast<std::size_t>(service)];
  ++entry.calls;
  // The call is counted before the test, armed or not: with successesFirst 3, calls 1 to 3 succeed
  // and call 4 is the first to fail.
  if (!entry.armed || entry.calls <= entry.successesFirst) {
    return false;
  }
  ++entry.failures;
  return true;
}
