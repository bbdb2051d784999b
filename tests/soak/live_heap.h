// The live heap of this process as operator new and delete see it: the bytes and blocks
// allocated and not yet released. Every replaceable form of the two is replaced in
// live_heap.cpp; a block carries its size in a small header in front of it.
#pragma once

#include <cstddef>

struct LiveHeap {
  std::size_t bytes = 0;   ///< requested bytes of the blocks alive
  std::size_t blocks = 0;  ///< blocks alive
};

/// The heap alive now.
LiveHeap CurrentLiveHeap();
