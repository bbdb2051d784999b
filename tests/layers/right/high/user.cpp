// A layer over the bottom one: its own header of the same name as the bottom layer's, found
// beside this file first, and the bottom layer's from the top of the tree.
#include <cstddef>

#include "low/calls.h"
#include "types.h"

int Twice(Pair pair) { return 2 * Sum(pair); }
