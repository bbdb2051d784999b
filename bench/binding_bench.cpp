// The cost of the Windows module's binding to its host (binding/): matching every host function
// it needs against an executable's export table, and calling a host function through the slot
// that the binding filled.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/benchmark_family.h"
#include "binding/equivalence.h"
#include "binding/hosted.h"
#include "geometry/vector_math.h"

// The host functions the module in Microsoft's ABI needs, one per line, as the build lists them
// (module/msvc/host_functions.txt), compiled in.
extern const char* const kModuleHostFunctions;

namespace {

using geometry::AimFrame;
using geometry::ComputeAimFrame;

// Export tables of Binding/<names>: the whole of the module's needs bound against each.
constexpr int kExportTableSizes[] = {1000, 10000};

using binding::ExportNameList;
using binding::View;

std::vector<std::string> ModuleNeeds() {
  std::vector<std::string> needs;
  std::istringstream lines(kModuleHostFunctions);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) {
      needs.push_back(line);
    }
  }
  return needs;
}

// The same member spelt as a host whose declaration is not const would export it: the same call.
std::string NotConst(const std::string& name) {
  std::string spelt = name;
  spelt.replace(spelt.find("@@QBE"), 5, "@@QAE");
  return spelt;
}

bool IsConstMember(const std::string& name) { return name.find("@@QBE") != std::string::npos; }

// An export table of size names as a linker sorts them: every need, a tenth of them (members
// that are const in ours) spelt only as a host that differs from ours in a way that leaves the
// call unchanged; for each need a function of the same name in another class, which the matcher
// must decode and set aside; and unrelated functions to fill the rest.
ExportNameList ExportTable(const std::vector<std::string>& needs, std::size_t size, std::size_t& equivalent) {
  std::vector<std::string> names;
  equivalent = 0;
  for (const std::string& need : needs) {
    const bool respelt = IsConstMember(need) && equivalent < needs.size() / 10;
    names.push_back(respelt ? NotConst(need) : need);
    equivalent += respelt ? 1 : 0;
    const std::size_t end = need.find('@');
    names.push_back(need.substr(0, end) + "@HOSTPANEL@@QAEXN@Z");
  }
  char name[64];
  for (std::size_t i = 0; names.size() < size; ++i) {
    std::snprintf(name, sizeof name, "?Function%05zu@HostClass%02zu@@QAEXHPAX@Z", i, i % 37);
    names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return ExportNameList(std::move(names));
}

void SetPerItem(benchmark::State& state, const char* counter) {
  state.counters[counter] =
      benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// One binding of every need of the module per iteration, as its start-up makes it.
void Binding(benchmark::State& state) {
  const std::vector<std::string> needs = ModuleNeeds();
  std::size_t respelt = 0;
  const ExportNameList exports = ExportTable(needs, static_cast<std::size_t>(state.range(0)), respelt);
  auto workspace = std::make_unique<binding::MatchWorkspace>();
  std::vector<std::size_t> bound(needs.size());
  // What is timed must be the binding that succeeds, a tenth of it by equivalence.
  std::size_t byEquivalence = 0;
  for (const std::string& need : needs) {
    const binding::Match match = binding::MatchNeed(View(need), exports, *workspace);
    if (match.verdict == binding::Verdict::Missing) {
      state.SkipWithError(("a need that does not bind: " + need).c_str());
      return;
    }
    byEquivalence += match.verdict == binding::Verdict::Equivalent ? 1 : 0;
  }
  if (byEquivalence != respelt || respelt < needs.size() / 10) {
    state.SkipWithError("not a tenth of the needs bound by equivalence");
    return;
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < needs.size(); ++i) {
      bound[i] = binding::MatchNeed(View(needs[i]), exports, *workspace).exportIndex;
    }
    benchmark::DoNotOptimize(bound.data());
  }
  state.counters["exports"] = static_cast<double>(exports.Count());
  state.counters["needs"] = static_cast<double>(needs.size());
  state.counters["by_equivalence"] = static_cast<double>(byEquivalence);
  SetPerItem(state, "per_binding");
}

// Stand-ins for the three host functions an after-step callback calls, as plain functions
// reached through a slot each, the way the module's calls go through its import slots.
struct Vessel {
  void* handle;
  VECTOR3 position;
  MATRIX3 rotation;
};
Vessel emitter{&emitter, {7e6, 0, 0}, {}};
Vessel target{&target, {2e11, 0, 1.1e11}, {}};

void* StandInGetHandle(const void* self) { return static_cast<const Vessel*>(self)->handle; }
void StandInGetGlobalPos(void* object, VECTOR3* position) { *position = static_cast<Vessel*>(object)->position; }
void StandInSetRotationMatrix(const void* self, const MATRIX3* rotation) {
  const_cast<Vessel*>(static_cast<const Vessel*>(self))->rotation = *rotation;
}

constexpr const char* kGetHandle = "?GetHandle@VESSEL@@QBEPAXXZ";
constexpr const char* kGetGlobalPos = "?oapiGetGlobalPos@@YAXPAXPAUVECTOR3@@@Z";
constexpr const char* kSetRotationMatrix = "?SetRotationMatrix@VESSEL@@QBEXABUMATRIX3@@@Z";

// The slots of the three, filled by the binding: exports names the stand-ins in this order.
struct Slots {
  void* (*getHandle)(const void*);
  void (*getGlobalPos)(void*, VECTOR3*);
  void (*setRotationMatrix)(const void*, const MATRIX3*);
};

bool BindSlots(const std::vector<std::string>& exports, Slots& slots) {
  const ExportNameList list(exports);
  binding::MatchWorkspace workspace;
  const std::size_t getHandle = binding::MatchNeed(binding::ViewOf(kGetHandle), list, workspace).exportIndex;
  const std::size_t getGlobalPos = binding::MatchNeed(binding::ViewOf(kGetGlobalPos), list, workspace).exportIndex;
  const std::size_t setRotation = binding::MatchNeed(binding::ViewOf(kSetRotationMatrix), list, workspace).exportIndex;
  if (getHandle != 0 || getGlobalPos != 1 || setRotation != 2) {
    return false;
  }
  slots = Slots{&StandInGetHandle, &StandInGetGlobalPos, &StandInSetRotationMatrix};
  return true;
}

/// The after-step callback's work once per iteration: its handle, both global positions, the
/// aim frame and the rotation set, each host call through its slot.
void BoundCall(benchmark::State& state, bool byEquivalence) {
  const std::vector<std::string> exact = {kGetHandle, kGetGlobalPos, kSetRotationMatrix};
  const std::vector<std::string> respelt = {"?GetHandle@VESSEL@@QAEPAUVesselObject@@XZ",
                                            "?oapiGetGlobalPos@@YAXPAUVesselObject@@AAUVECTOR3@@@Z",
                                            "?SetRotationMatrix@VESSEL@@QAEXABUMATRIX3@@@Z"};
  Slots slots{};
  if (!BindSlots(byEquivalence ? respelt : exact, slots)) {
    state.SkipWithError("the three host functions did not bind in order");
    return;
  }
  Slots* volatile reached = &slots;  // as the module's calls read their slots from memory
  for (auto _ : state) {
    const Slots& through = *reached;
    void* self = through.getHandle(&emitter);
    VECTOR3 own{};
    VECTOR3 aimed{};
    through.getGlobalPos(self, &own);
    through.getGlobalPos(&target, &aimed);
    const AimFrame frame = ComputeAimFrame(own, aimed);
    if (frame.valid) {
      through.setRotationMatrix(&emitter, &frame.rotation);
    }
    benchmark::DoNotOptimize(emitter.rotation);
  }
  SetPerItem(state, "per_call");
}

// Binding/<names>, and BoundCall/exact and BoundCall/equivalent: the after-step callback's host
// calls through slots bound by exact names and by equivalence.
void RegisterBindingBenchmarks() {
  auto* binding = benchmark::RegisterBenchmark("Binding", Binding);
  for (const int size : kExportTableSizes) {
    binding->Arg(size);
  }
  benchmark::RegisterBenchmark("BoundCall/exact", BoundCall, false);
  benchmark::RegisterBenchmark("BoundCall/equivalent", BoundCall, true);
}

void PrintBindingSummary(const SummaryFigures& figures, std::ostream& out) {
  const double smallest = figures.NanosecondsPerItem("Binding/" + std::to_string(kExportTableSizes[0]));
  if (smallest < 0) {
    return;
  }
  // The whole module bound, each need matched by one pass over the table: no faster growth than
  // the table's is allowed.
  out << "\nThe Windows module's binding, us per module bound\n";
  out << "     exports     binding\n";
  for (const int size : kExportTableSizes) {
    const double nanoseconds = figures.NanosecondsPerItem("Binding/" + std::to_string(size));
    char line[96];
    std::snprintf(line, sizeof line, "  %10d  %s\n", size, FormatNanoseconds(nanoseconds / 1000).c_str());
    out << line;
  }
  const double largest = figures.NanosecondsPerItem("Binding/" + std::to_string(kExportTableSizes[1]));
  if (largest > 0) {
    out << "  binding against " << kExportTableSizes[1] << " / against " << kExportTableSizes[0] << ": "
        << FormatValue("%.3f", largest / smallest) << " (the table grows "
        << kExportTableSizes[1] / kExportTableSizes[0] << " times)\n";
  }
  const double exact = figures.NanosecondsPerItem("BoundCall/exact");
  const double equivalent = figures.NanosecondsPerItem("BoundCall/equivalent");
  if (exact >= 0 && equivalent >= 0) {
    out << "  after-step's host calls through slots bound by exact names " << FormatValue("%.2f", exact)
        << " ns, by equivalence " << FormatValue("%.2f", equivalent) << " ns\n";
  }
}

[[maybe_unused]] const bool kRegistered = AddBenchmarkFamily(
    {"Binding", 40, RegisterBindingBenchmarks, {"per_binding", "per_call"}, PrintBindingSummary, nullptr, nullptr});

}  // namespace
