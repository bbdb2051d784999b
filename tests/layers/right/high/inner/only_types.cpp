// A sub-folder allowed one file of the bottom layer, named from the top and by a path with "..".
#include "../../low/types.h"
#include "low/types.h"

int First(Pair pair) { return pair.first; }
