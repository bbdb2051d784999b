// Bodies standing where a test puts them, for a gravity field: the simplest paths there are.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "sim/sky/gravity_field.h"

/// Bodies standing at places, whatever the time; remembers the time it was last asked for.
class StandingBodies : public AttractorPaths {
 public:
  explicit StandingBodies(std::vector<VECTOR3> places) : places_(std::move(places)) {}
  void PositionsAt(double time, VECTOR3* out) const override {
    askedTime = time;
    for (std::size_t i = 0; i < places_.size(); ++i) {
      out[i] = places_[i];
    }
  }
  mutable double askedTime = -1.0;

 private:
  std::vector<VECTOR3> places_;
};
