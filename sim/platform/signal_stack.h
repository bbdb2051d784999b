// A stack of its own for the handlers of fault signals, so that they can run after a stack
// overflow too. Set only where nothing (a sanitizer) has set one already.
#pragma once

#if !defined(_WIN32)
#include <csignal>
#include <cstddef>

inline void EnsureSignalStack() {
  constexpr std::size_t kBytes = std::size_t{64} * 1024;
  alignas(16) static char stack[kBytes];
  stack_t current{};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t ours{};
    ours.ss_sp = stack;
    ours.ss_size = kBytes;
    sigaltstack(&ours, nullptr);
  }
}
#endif
