#include "sim/world/object_store.h"

#include <algorithm>

SimObject& ObjectStore::Add() {
  if (usedInLast_ == kChunkCapacity) {
    chunks_.push_back(std::make_unique<Chunk>());
    Chunk* chunk = chunks_.back().get();
    lastStart_ = reinterpret_cast<std::uintptr_t>(&chunk->objects[0]);
    // Chunks come wherever the allocator puts them: the new start goes to its sorted place.
    const auto at = std::upper_bound(starts_.begin(), starts_.end(), lastStart_);
    chunksByStart_.insert(chunksByStart_.begin() + (at - starts_.begin()), chunk);
    starts_.insert(at, lastStart_);
    usedInLast_ = 0;
  }
  Chunk& chunk = *chunks_.back();
  const std::size_t slot = usedInLast_++;
  ++size_;
  SimObject& object = chunk.objects[slot];
  object.details = &chunk.details[slot];
  return object;
}

SimObject* ObjectStore::Find(const void* handle) const {
  // Addresses compared as integers: a foreign handle points into no array of ours.
  const auto address = reinterpret_cast<std::uintptr_t>(handle);
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), address);
  if (after == starts_.begin()) {
    return nullptr;
  }
  const std::uintptr_t start = *(after - 1);
  const std::uintptr_t offset = address - start;
  if (offset % sizeof(SimObject) != 0) {
    return nullptr;
  }
  const std::size_t slot = offset / sizeof(SimObject);
  if (slot >= (start == lastStart_ ? usedInLast_ : kChunkCapacity)) {
    return nullptr;
  }
  return &chunksByStart_[static_cast<std::size_t>(after - 1 - starts_.begin())]->objects[slot];
}
