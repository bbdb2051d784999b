// The bottom layer's types.
#pragma once

struct Pair {
  int first;
  int second;
};
