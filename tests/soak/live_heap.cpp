/*
 * Counts the heap by standing between new and delete on one side and malloc and free on the other.
 * The forms of operator new meet in Allocate, which adds to two shared atomic totals, and the
 * forms of operator delete meet in Release, which takes the same amounts off again. Release relies
 * on the header Allocate wrote, so it may only be given null or a block from there; memory taken
 * straight from malloc is not counted.
 */
#include "live_heap.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

// Constant-initialised, so allocations made while other static objects are constructed already
// count.
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> liveBlocks{0};

// Sits right in front of every block handed out: what the block's release needs to know.
struct BlockHeader {
  std::size_t size;    ///< bytes requested
  std::size_t offset;  ///< from the start of the underlying allocation to the block
};

void* Allocate(std::size_t size, std::size_t alignment) {
  // At least the alignment of max_align_t, so that the header just below the block is aligned too.
  alignment = alignment < alignof(std::max_align_t) ? alignof(std::max_align_t) : alignment;
  // Room for the header and for moving the block up to its alignment, whatever malloc gives.
  void* raw = std::malloc(sizeof(BlockHeader) + alignment + size);
  if (raw == nullptr) {
    return nullptr;
  }
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw) + sizeof(BlockHeader);
  // Rounds up to a multiple of alignment: with a 16-byte header, alignment 64 and raw at 1040,
  // start is 1056, the block lands at 1088 and offset becomes 48. The move is at most alignment -
  // 1 bytes, which the extra room covers.
  const std::uintptr_t aligned = (start + alignment - 1) / alignment * alignment;
  char* block = static_cast<char*>(raw) + (aligned - reinterpret_cast<std::uintptr_t>(raw));
  BlockHeader* header = reinterpret_cast<BlockHeader*>(block) - 1;
  header->size = size;
  header->offset = static_cast<std::size_t>(block - static_cast<char*>(raw));
  // Relaxed is enough: the totals order no other memory.
  liveBytes.fetch_add(size, std::memory_order_relaxed);
  liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return block;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  if (void* block = Allocate(size, alignment)) {
    return block;
  }
  throw std::bad_alloc();
}

void Release(void* block) noexcept {
  if (block == nullptr) {
    return;
  }
  const BlockHeader* header = static_cast<const BlockHeader*>(block) - 1;
  liveBytes.fetch_sub(header->size, std::memory_order_relaxed);
  liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  // Steps back to the address malloc gave, 1088 - 48 = 1040 in the example above. The header goes
  // with it, so it has to be read first.
  std::free(static_cast<char*>(block) - header->offset);
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

// Two separate loads: they describe the same moment only while no other thread allocates or
// releases.
LiveHeap CurrentLiveHeap() { return LiveHeap{liveBytes.load(), liveBlocks.load()}; }

void* operator new(std::size_t size) { return AllocateOrThrow(size, kPlain); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, kPlain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, kPlain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { Release(block); }
