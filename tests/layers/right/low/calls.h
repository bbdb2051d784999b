// The bottom layer's calls, beside its types (a name in quotes is looked for here first).
#pragma once

#include "types.h"

int Sum(Pair pair);
