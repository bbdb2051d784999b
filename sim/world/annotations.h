// Screen annotations the modules create. This host has no screen; it keeps them so that a
// module can place them, and so that a later check can tell a real handle from a stray one.
#pragma once

#include <deque>
#include <unordered_set>

#include "simulator_api/types.h"

struct Annotation {
  bool exclusive;
  double size;
  VECTOR3 colour;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  ///< the rectangle last set, fractions of the screen
};

class Annotations {
 public:
  NOTEHANDLE Create(bool exclusive, double size, const VECTOR3& colour) {
    notes_.push_back(Annotation{exclusive, size, colour});
    handles_.insert(&notes_.back());
    return &notes_.back();
  }
  /// The annotation a handle from Create stands for; null for any other value.
  Annotation* Find(NOTEHANDLE handle) {
    return handles_.count(handle) != 0 ? static_cast<Annotation*>(handle) : nullptr;
  }
  std::size_t Count() const { return notes_.size(); }

 private:
  std::deque<Annotation> notes_;  // a deque: handles stay valid as notes are added
  std::unordered_set<const void*> handles_;
};
