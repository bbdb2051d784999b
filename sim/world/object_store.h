// Where the world keeps its objects: in chunks of fixed size that never move, so that an
// object's address can be its OBJHANDLE for as long as the world lives. Checking a handle is
// a binary search over the few chunk start addresses and an offset test: no hashing and no
// node to chase, which matters because every host call a module makes checks one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/world/sim_object.h"

class ObjectStore {
 public:
  ObjectStore() = default;
  ObjectStore(const ObjectStore&) = delete;
  ObjectStore& operator=(const ObjectStore&) = delete;

  /// A fresh object, default-initialised, at an address that stays valid as long as the store.
  SimObject& Add();
  /// The object at this address; null for any address that is not one Add returned.
  SimObject* Find(const void* handle) const;
  std::size_t Size() const { return size_; }

 private:
  // Small enough that a chunk, records and details, comes from the allocator's ordinary heap,
  // where the heap figures count it; large enough that the chunk starts a handle check searches
  // stay few and in the first-level cache.
  static constexpr std::size_t kChunkCapacity = 128;

  struct Chunk {
    SimObject objects[kChunkCapacity];
    ObjectDetails details[kChunkCapacity];
  };

  std::vector<std::unique_ptr<Chunk>> chunks_;  ///< in creation order; the last is being filled
  std::vector<std::uintptr_t> starts_;          ///< every chunk's first object address, ascending
  std::vector<Chunk*> chunksByStart_;           ///< the chunk of each entry of starts_
  std::size_t usedInLast_ = kChunkCapacity;     ///< objects handed out from the last chunk
  std::uintptr_t lastStart_ = 0;                ///< the last chunk's start: only it is partly used
  std::size_t size_ = 0;
};
