// Progress of a long run on stderr, shown only when stderr is a terminal, so that logs and
// captured output stay clean.
#pragma once

#include <cstdint>

class Progress {
 public:
  /// total: the steps planned. Shows nothing for short runs or when stderr is not a terminal.
  explicit Progress(std::uint64_t total);
  /// Clears the progress line.
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void Update(std::uint64_t done);

 private:
  std::uint64_t total_;
  std::uint64_t every_;
  bool shown_;
};
