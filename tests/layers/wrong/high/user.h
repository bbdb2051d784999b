// A layer over the bottom one.
#pragma once

#include "low/types.h"

int Twice(Pair pair);
