// A sub-folder that includes more of the bottom layer than its one file, and its parent folder
// in angle brackets.
#include <high/user.h>

#include <cstddef>

#include "low/calls.h"
#include "low/types.h"

int Third(Pair pair) { return Twice(pair) + Sum(pair); }
