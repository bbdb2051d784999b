// Progress of a long run on stderr, shown only when stderr is a terminal, so that logs and
// captured output stay clean. The line is redrawn in place; any other line that goes to the
// terminal must first have it cleared (Clear), or it would run on after the progress text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

class Progress {
 public:
  /// total: the steps planned. Shows nothing for short runs or when stderr is not a terminal.
  explicit Progress(std::uint64_t total);
  /// The same on out, shown for long runs if terminal says out is one.
  Progress(std::uint64_t total, std::ostream& out, bool terminal);
  /// Clears the progress line.
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  /// Shows done of the steps planned (done <= total) where the line is due.
  void Update(std::uint64_t done);
  /// Blanks the progress line and returns to its start, if one is drawn; the next Update draws
  /// it again below whatever is written meanwhile.
  void Clear();

 private:
  std::ostream& out_;
  std::uint64_t total_;
  std::uint64_t every_;
  bool shown_;
  std::size_t drawn_ = 0;  ///< characters of the progress line now on the terminal
};
