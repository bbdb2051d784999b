// The C library's trigonometry as the programs that link the sky see it: the linker's --wrap
// (erfa.cmake) binds every call of sin, cos, sincos and atan2 in them, ERFA's included, to these,
// which give the same bits on every platform.
#include "sim/base/reproducible_math.h"

// NOLINTBEGIN(readability-identifier-naming): the names the linker's --wrap looks for
extern "C" {

double __wrap_sin(double x) { return reproducible::Sin(x); }

double __wrap_cos(double x) { return reproducible::Cos(x); }

void __wrap_sincos(double x, double* sine, double* cosine) {
  *sine = reproducible::Sin(x);
  *cosine = reproducible::Cos(x);
}

double __wrap_atan2(double y, double x) { return reproducible::Atan2(y, x); }

}  // extern "C"
// NOLINTEND(readability-identifier-naming)
