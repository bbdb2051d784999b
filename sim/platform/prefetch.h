// A hint to the processor to fetch memory that is about to be used: beyond the cache, loops over
// many objects wait on memory, and a prefetch lets several loads overlap. No result depends on it.
#pragma once

inline void Prefetch(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  static_cast<void>(address);
#endif
}
