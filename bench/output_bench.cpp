// OutputRow/csv and OutputRow/html: what the CSV table and the HTML view cost per row (one
// object after one step) they write of a world of aiming vessels, in the same run. The view is
// to cost at most twice the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

#include "bench/bench_world.h"
#include "bench/benchmark_family.h"
#include "sim/output/csv_writer.h"
#include "sim/output/html_writer.h"

namespace {

constexpr int kOutputVessels = 1000;
constexpr double kStepLength = 1.0;  // s
// Steps one HTML output records before a fresh one takes over, outside the timing: the
// recorded steps' memory stays bounded however long the benchmark runs.
constexpr std::uint64_t kStepsPerView = 256;

/// Counts what is written and keeps none of it: the outputs' cost without the disk's.
class CountingBuffer : public std::streambuf {
 public:
  std::size_t written = 0;

 protected:
  std::streamsize xsputn(const char* /*text*/, std::streamsize count) override {
    written += static_cast<std::size_t>(count);
    return count;
  }
  int_type overflow(int_type c) override {
    ++written;
    return traits_type::not_eof(c);
  }
};

/// One step of the world written per iteration, by the table or by the view.
void TimeOutputRows(benchmark::State& state, bool html) {
  BenchWorld bench("Corvane", kOutputVessels);
  World& world = bench.world();
  world.Step(kStepLength);
  const std::size_t rows = world.Bodies().size() + world.Vessels().size();
  CountingBuffer buffer;
  std::ostream out(&buffer);
  RunOutline run;
  run.source = "bench";
  run.stepLength = kStepLength;
  // A budget nothing is thinned for: every step is recorded, as in any run within its budget.
  run.arguments["--html-budget"] = "1e9";
  CsvWriter table(out);
  std::unique_ptr<HtmlOutput> view;
  std::uint64_t recorded = 0;
  for (auto _ : state) {
    if (!html) {
      table.WriteStep(world);
      continue;
    }
    if (recorded++ % kStepsPerView == 0) {
      state.PauseTiming();
      view = std::make_unique<HtmlOutput>(out, run);
      state.ResumeTiming();
    }
    view->ObserveStep(world, nullptr, 0);
  }
  benchmark::DoNotOptimize(buffer.written);
  state.counters["rows"] = static_cast<double>(rows);
  SetPerItem(state, "per_row", static_cast<double>(rows));
}

void RegisterOutputBenchmarks() {
  benchmark::RegisterBenchmark("OutputRow/csv", [](benchmark::State& state) { TimeOutputRows(state, false); });
  benchmark::RegisterBenchmark("OutputRow/html", [](benchmark::State& state) { TimeOutputRows(state, true); });
}

void PrintOutputSummary(const SummaryFigures& figures, std::ostream& out) {
  const double csv = figures.NanosecondsPerItem("OutputRow/csv");
  const double html = figures.NanosecondsPerItem("OutputRow/html");
  if (csv < 0 && html < 0) {
    return;
  }
  out << "\nOutputs, ns per row (one object after one step)\n";
  out << "         CSV        HTML   HTML / CSV\n";
  char line[96];
  std::snprintf(line, sizeof line, "  %s  %s  %s\n", FormatNanoseconds(csv).c_str(), FormatNanoseconds(html).c_str(),
                csv > 0 && html >= 0 ? FormatValue("%11.3f", html / csv).c_str() : "          -");
  out << line;
}

[[maybe_unused]] const bool kRegistered =
    AddBenchmarkFamily({"Output", 30, RegisterOutputBenchmarks, {"per_row"}, PrintOutputSummary, nullptr, nullptr});

}  // namespace
