/*
 * Redraws one progress line on stderr during long runs and wipes it on destruction.
 */
#include "sim/progress.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#define CORVANE_ISATTY _isatty
#define CORVANE_FILENO _fileno
#else
#include <unistd.h>
#define CORVANE_ISATTY isatty
#define CORVANE_FILENO fileno
#endif

namespace {

constexpr std::uint64_t kLongRun = 2000;  // steps; shorter runs end before progress helps

}  // namespace

// The added 1 keeps the interval above zero for the modulo in Update: a total of 2000 redraws
// every 21 steps.
Progress::Progress(std::uint64_t total)
    : total_(total),
      every_(total / 100 + 1),
      shown_(total >= kLongRun && CORVANE_ISATTY(CORVANE_FILENO(stderr)) != 0) {}

Progress::~Progress() {
  if (shown_) {
    std::fprintf(stderr, "\r%60s\r", "");
    std::fflush(stderr);
  }
}

void Progress::Update(std::uint64_t done) {
  // The last step is drawn even off the interval. Past this check total_ is at least kLongRun, so
  // the percentage never divides by zero.
  if (!shown_ || (done % every_ != 0 && done != total_)) {
    return;
  }
  std::fprintf(stderr, "\rstep %llu of %llu (%llu%%)", static_cast<unsigned long long>(done),
               static_cast<unsigned long long>(total_), static_cast<unsigned long long>(done * 100 / total_));
  std::fflush(stderr);
}
