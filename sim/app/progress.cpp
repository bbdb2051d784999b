#include "sim/app/progress.h"

#include <cassert>
#include <cstdio>
#include <iostream>
#include <string>

#include "sim/platform/terminal.h"

namespace {

constexpr std::uint64_t kLongRun = 2000;  // steps; shorter runs end before progress helps

}  // namespace

Progress::Progress(std::uint64_t total) : Progress(total, std::cerr, StderrIsTerminal()) {}

Progress::Progress(std::uint64_t total, std::ostream& out, bool terminal)
    : out_(out), total_(total), every_(total / 100 + 1), shown_(total >= kLongRun && terminal) {}

Progress::~Progress() { Clear(); }

void Progress::Clear() {
  if (drawn_ == 0) {
    return;
  }
  out_ << '\r' << std::string(drawn_, ' ') << '\r' << std::flush;
  drawn_ = 0;
}

void Progress::Update(std::uint64_t done) {
  assert(done <= total_ && "no more steps done than planned");
  if (!shown_ || (done % every_ != 0 && done != total_)) {
    return;
  }
  char text[96];
  const int length =
      std::snprintf(text, sizeof text, "step %llu of %llu (%llu%%)", static_cast<unsigned long long>(done),
                    static_cast<unsigned long long>(total_), static_cast<unsigned long long>(done * 100 / total_));
  // Two counts of 20 digits at most, a percentage and the words.
  assert(length > 0 && static_cast<std::size_t>(length) < sizeof text && "the line fits its buffer");
  const std::size_t drawn = length > 0 ? static_cast<std::size_t>(length) : 0;
  // A shorter line than the last leaves none of the last behind.
  const std::size_t blank = drawn_ > drawn ? drawn_ - drawn : 0;
  out_ << '\r' << text << std::string(blank, ' ') << std::flush;
  drawn_ = drawn + blank;
}
