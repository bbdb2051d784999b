// corvane-bench: the cost of aiming, next to Eigen and GLM, and of flying and launching many
// Corvane vessels in corvane-sim's world. Google Benchmark's own flags all apply; with the
// console format (the default) a summary table follows the benchmark lines, other formats stay
// exactly what the library writes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "bench/benchmark_family.h"
#include "bench/summary_reporter.h"

namespace {

/// Whether the display format asked for is the console one; read before Initialize consumes it.
bool ConsoleFormatRequested(int argc, char** argv) {
  constexpr const char* kFormatFlag = "--benchmark_format=";
  bool console = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kFormatFlag, std::strlen(kFormatFlag)) == 0) {
      console = std::strcmp(argv[i] + std::strlen(kFormatFlag), "console") == 0;
    }
  }
  return console;
}

}  // namespace

int main(int argc, char** argv) {
  const bool console = ConsoleFormatRequested(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }

  // Every family its file registered (bench/benchmark_family.h), checked before anything is timed.
  const std::vector<const BenchmarkFamily*> families = BenchmarkFamilies();
  for (const BenchmarkFamily* family : families) {
    if (family->checkBeforeTiming && !family->checkBeforeTiming(std::cerr)) {
      std::cerr << "corvane-bench: the " << family->name
                << " benchmarks would not measure what they claim; nothing was timed\n";
      return 1;
    }
  }
  std::vector<std::string> memoryLines;
  for (const BenchmarkFamily* family : families) {
    family->registerBenchmarks();
    if (family->memoryFigures) {
      for (const MemoryFigure& figure : family->memoryFigures()) {
        benchmark::AddCustomContext(figure.key, std::to_string(figure.bytes));
        memoryLines.push_back(figure.Describe());
      }
    }
  }

  if (console) {
    const auto options = static_cast<benchmark::ConsoleReporter::OutputOptions>(
        benchmark::ConsoleReporter::OO_Tabular | (isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color : 0));
    SummaryReporter reporter(options, memoryLines);
    benchmark::RunSpecifiedBenchmarks(&reporter);
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  benchmark::Shutdown();
  return 0;
}
