// Everything in vector_math.h is inline, so that the per-step aim compiles into its callers.
// This file keeps the geometry library a library of its own and checks that the header
// compiles on its own.
#include "geometry/vector_math.h"
